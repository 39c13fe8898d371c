#include "platform/shared/KeyTranslation.h"

#include <array>
#include <cctype>
#include <optional>
#include <string_view>
#include <utility>

namespace racer {

namespace {

constexpr unsigned char kEnter = 13;
constexpr unsigned char kGreyDelete = 127;

// What a special key does: its PC scan code, or nothing for a lone modifier. Indexed by
// SpecialKey.
constexpr std::array<std::optional<unsigned char>, 28> kSpecialScanCodes = {
    59,           60,           61,           62,           63,           64,
    65,           66,           67,           68,           133,          134,  // F1..F12
    72,           80,           75,           77,                          // Up, Down, Left, Right
    71,           79,           73,           81,                          // Home, End, PgUp, PgDn
    82,           83,           76,                                        // Ins, Del, keypad 5
    std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,  // Num Lock, modifiers
};
static_assert(kSpecialScanCodes.size() == static_cast<std::size_t>(SpecialKey::Super) + 1);

// The PC's Alt scan codes: each key row lists its characters from the first code on.
constexpr std::array<std::pair<std::string_view, unsigned char>, 4> kAltRows = {{
    {"qwertyuiop", 16},
    {"asdfghjkl", 30},
    {"zxcvbnm", 44},
    {"1234567890-=", 120},
}};

TranslatedKey queue(std::string key) {
    return {KeyAction::Queue, std::move(key)};
}

TranslatedKey extended(unsigned char scanCode) {
    return queue(std::string{'\0', static_cast<char>(scanCode)});
}

std::optional<unsigned char> altScanCode(unsigned char c) {
    const auto lower = static_cast<char>(std::tolower(c));
    for (const auto& [row, first] : kAltRows) {
        if (const std::size_t at = row.find(lower); at != std::string_view::npos) {
            return static_cast<unsigned char>(first + at);
        }
    }
    return std::nullopt;
}

TranslatedKey translateSpecial(SpecialKey key, const KeyModifiers& m) {
    if (key == SpecialKey::F4 && m.alt) {
        return {KeyAction::Quit, {}};
    }
    if (const auto code = kSpecialScanCodes[static_cast<std::size_t>(key)]) {
        return extended(*code);
    }
    return {};
}

TranslatedKey translateCharacter(unsigned char c, const KeyModifiers& m) {
    if (m.alt) {
        if (c == kEnter) {
            return {KeyAction::CycleDisplayMode, {}};
        }
        if (const auto code = altScanCode(c)) {
            return extended(*code);
        }
        return {};
    }
    // Only the control characters: Ctrl+2's NUL would read as an extended key's prefix, and no
    // combination gives a move key (see docs/faithfulness.md).
    if (m.ctrl) {
        if (c >= 1 && c <= 31) {
            return queue(std::string(1, static_cast<char>(c)));
        }
        return {};
    }
    if (c == kGreyDelete) {
        return translateSpecial(SpecialKey::Delete, m);
    }
    if (c == 0) {
        return {};
    }
    return queue(std::string(1, static_cast<char>(c)));
}

}  // namespace

TranslatedKey translateKey(const KeyEvent& event) {
    return event.isSpecial ? translateSpecial(event.special, event.modifiers)
                           : translateCharacter(event.character, event.modifiers);
}

}  // namespace racer
