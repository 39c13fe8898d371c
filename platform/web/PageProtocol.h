#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/shared/KeyDown.h"
#include "platform/shared/PadMapping.h"
#include "platform/shared/ViewerRequests.h"
#include "platform/web/PageLayout.h"

namespace racer::page {

// What the page's script and the page's C++ side must agree on, written here once: the bits of
// a key's flags, the size of a key's text, the pads' buttons in the browser's standard layout
// and how many numbers a pad takes, the touch pad's keys, where the layout's boxes lie, and what
// a replay's bar asks and how often. The script is handed all of it at start (protocolJson) and
// keeps no copy of its own.

// The key flags the script sets for every key that goes down.
struct KeyFlag {
    std::string_view name;  // as the script names it
    int bit;
};
inline constexpr int kCtrl = 1;
inline constexpr int kAlt = 2;
inline constexpr int kShift = 4;
inline constexpr int kMeta = 8;
inline constexpr int kAltGraph = 16;
inline constexpr int kCapsLock = 32;
inline constexpr int kNumLock = 64;
inline constexpr int kNumpad = 128;
inline constexpr std::array<KeyFlag, 8> kKeyFlags{{
    {"ctrl", kCtrl},
    {"alt", kAlt},
    {"shift", kShift},
    {"meta", kMeta},
    {"altGraph", kAltGraph},
    {"capsLock", kCapsLock},
    {"numLock", kNumLock},
    {"numpad", kNumpad},
}};
// KeyboardEvent.key, then .code, each NUL-ended in this many bytes.
inline constexpr std::size_t kKeyTextSize = 32;

// A pad as numbers, per pad: whether it is there, its buttons in kPadButtonSlots' order (1 for
// down), then the left stick's x and y.
struct PadButtonSlot {
    PadButton button;
    int standardIndex;  // in the browser's standard layout
};
inline constexpr std::array<PadButtonSlot, kPadButtons> kPadButtonSlots{{
    {PadButton::A, 0},
    {PadButton::B, 1},
    {PadButton::X, 2},
    {PadButton::Y, 3},
    {PadButton::Back, 8},
    {PadButton::Start, 9},
    {PadButton::DPadUp, 12},
    {PadButton::DPadDown, 13},
    {PadButton::DPadLeft, 14},
    {PadButton::DPadRight, 15},
}};
inline constexpr int kPadPresent = 0;
inline constexpr int kPadFirstButton = 1;
inline constexpr int kPadStickX = kPadFirstButton + static_cast<int>(kPadButtonSlots.size());
inline constexpr int kPadStickY = kPadStickX + 1;
inline constexpr int kPadNumbers = kPadStickY + 1;

// The touch pad's keys: its direction keys as a cross, its other keys as a column. Each is a
// keyboard's key, repeating while held, but the display key, which changes the display once.
struct TouchKey {
    std::string_view label;
    bool inCross;
    int column;  // in its group's grid, from 1
    int row;
    KeyDown key;
    bool display;
};
inline constexpr std::array<TouchKey, 7> kTouchKeys{{
    {"8", true, 2, 1, KeyDown::typed('8'), false},
    {"2", true, 2, 3, KeyDown::typed('2'), false},
    {"4", true, 1, 2, KeyDown::typed('4'), false},
    {"6", true, 3, 2, KeyDown::typed('6'), false},
    {"Space", false, 1, 1, KeyDown::typed(' '), false},
    {"Pause", false, 1, 2, KeyDown::named(Key::Pause), false},
    {"Display", false, 1, 3, {}, true},
}};

// Where the layout's boxes lie in a PageLayout, in ints from its start; each box is four ints:
// x, y, width, height.
inline constexpr std::size_t kLayoutPicture = offsetof(PageLayout, picture) / sizeof(int);
inline constexpr std::size_t kLayoutCross = offsetof(PageLayout, cross) / sizeof(int);
inline constexpr std::size_t kLayoutButtons = offsetof(PageLayout, buttons) / sizeof(int);
inline constexpr std::size_t kLayoutBar = offsetof(PageLayout, bar) / sizeof(int);

// What a replay's bar asks of the viewer, as the script names it; the script hands back the
// request's place in this table, and a time for a seek.
struct BarRequest {
    std::string_view name;
    ViewerRequest::Kind kind;
};
inline constexpr std::array<BarRequest, 7> kBarRequests{{
    {"slower", ViewerRequest::Kind::Slower},
    {"faster", ViewerRequest::Kind::Faster},
    {"step", ViewerRequest::Kind::Step},
    {"seekBy", ViewerRequest::Kind::SeekBy},
    {"seekTo", ViewerRequest::Kind::SeekTo},
    {"start", ViewerRequest::Kind::Start},
    {"end", ViewerRequest::Kind::End},
}};
// While the timeline is dragged, it seeks at most this often: a few times a second is what a
// seek can keep up with, and the picture still follows the thumb.
inline constexpr int kBarSeekEveryMs = 200;
// Each flag its own bit, each pad button in one slot, each touch key its own label, each bar
// request its own kind and name.
consteval bool tablesHoldTogether() {
    for (std::size_t i = 0; i < kKeyFlags.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if ((kKeyFlags[i].bit & kKeyFlags[j].bit) != 0 ||
                kKeyFlags[i].name == kKeyFlags[j].name) {
                return false;
            }
        }
    }
    for (std::size_t i = 0; i < kPadButtonSlots.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (kPadButtonSlots[i].button == kPadButtonSlots[j].button ||
                kPadButtonSlots[i].standardIndex == kPadButtonSlots[j].standardIndex) {
                return false;
            }
        }
    }
    for (std::size_t i = 0; i < kTouchKeys.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (kTouchKeys[i].label == kTouchKeys[j].label) {
                return false;
            }
        }
    }
    for (std::size_t i = 0; i < kBarRequests.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (kBarRequests[i].kind == kBarRequests[j].kind ||
                kBarRequests[i].name == kBarRequests[j].name) {
                return false;
            }
        }
    }
    return true;
}
static_assert(tablesHoldTogether());

// All of the above as the script reads it: one JSON object.
std::string protocolJson();

}  // namespace racer::page
