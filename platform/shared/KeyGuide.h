#pragma once

#include <array>
#include <string>
#include <string_view>

namespace racer {

// The keys a player needs, in the order the game asks for them: the one list that the program's
// usage, the page's keys line and Keys panel, the manual page and the README all say.
struct KeyGuideEntry {
    std::string_view keys;    // as the keyboard names them
    std::string_view action;  // what they do, short enough for "ACTION with KEYS" in one line
    std::string_view touch;   // the touch pad's names for the same; empty where it has none
};

inline constexpr std::array<KeyGuideEntry, 6> kKeyGuide{{
    {"4 and 6", "choose a car", "4 and 6"},
    {"Space", "start the race", "Space"},
    {"8, 2, 4 and 6", "steer", "8, 2, 4 and 6"},
    {"Alt+Enter", "change the display", "Display"},
    {"Pause", "hold the game", "Pause"},
    {"Ctrl+Break or Alt+F4", "end the game", ""},
}};

// The keys of a replay being watched, the same in a window and on the page (ViewerRequests);
// `touch` is the name of the page bar's button for the same.
inline constexpr std::array<KeyGuideEntry, 6> kViewerKeyGuide{{
    {"Pause or Space", "pause and resume", "Play/Pause"},
    {"- and +", "slower and faster", "Speed"},
    {"Left and Right", "back and forward 10 s", "the timeline"},
    {"Home and End", "to the start and the end", "the timeline"},
    {".", "one pass on, when paused", "Step"},
    {"Alt+Enter, Alt+F4, Ctrl+Break", "as in the game", "Display"},
}};

// The program's usage: one line per entry, the keys in a column of their own.
[[nodiscard]] std::string keyGuideUsage();
[[nodiscard]] std::string viewerKeyGuideUsage();

// The page's hand-over: one line per entry, its keys, action and touch names parted by tabs.
[[nodiscard]] std::string keyGuideLines();
[[nodiscard]] std::string viewerKeyGuideLines();

}  // namespace racer
