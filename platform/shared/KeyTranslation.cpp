#include "platform/shared/KeyTranslation.h"

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/shared/CodePage437.h"

namespace racer {

namespace {

// The keys that queue NUL and a PC scan code whatever Ctrl and Alt do.
constexpr std::array<std::pair<Key, unsigned char>, 22> kScanCodes{{
    {Key::F1, 59},     {Key::F2, 60},    {Key::F3, 61},  {Key::F4, 62},     {Key::F5, 63},
    {Key::F6, 64},     {Key::F7, 65},    {Key::F8, 66},  {Key::F9, 67},     {Key::F10, 68},
    {Key::F11, 133},   {Key::F12, 134},  {Key::Up, 72},  {Key::Down, 80},   {Key::Left, 75},
    {Key::Right, 77},  {Key::Home, 71},  {Key::End, 79}, {Key::PageUp, 73}, {Key::PageDown, 81},
    {Key::Insert, 82}, {Key::Begin, 76},
}};
constexpr unsigned char kDeleteScanCode = 83;

// The keys that type a control character of their own.
constexpr std::array<std::pair<Key, char>, 4> kControlKeys{{
    {Key::Enter, '\r'},
    {Key::Tab, '\t'},
    {Key::Backspace, '\b'},
    {Key::Escape, '\x1b'},
}};

// The PC's Alt scan codes: each key row lists its characters from the first code on.
constexpr std::array<std::pair<std::string_view, unsigned char>, 4> kAltRows{{
    {"qwertyuiop", 16},
    {"asdfghjkl", 30},
    {"zxcvbnm", 44},
    {"1234567890-=", 120},
}};

KeyRoute gameKey(std::string key = {}) {
    return {KeyKind::Game, std::move(key)};
}

KeyRoute extended(unsigned char scanCode) {
    return gameKey(std::string{'\0', static_cast<char>(scanCode)});
}

std::optional<unsigned char> altScanCode(char32_t c) {
    const char32_t lower = c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
    for (const auto& [row, first] : kAltRows) {
        for (std::size_t at = 0; at < row.size(); ++at) {
            if (static_cast<char32_t>(row[at]) == lower) {
                return static_cast<unsigned char>(first + at);
            }
        }
    }
    return std::nullopt;
}

// Ctrl with a character, as the X keyboard mapping gives it; characters it leaves alone come
// back unchanged.
char32_t withCtrl(char32_t c) {
    if ((c >= '@' && c <= '~') || c == ' ') {
        return c & 0x1F;
    }
    if (c == '2') {
        return 0;
    }
    if (c >= '3' && c <= '7') {
        return c - '3' + 27;
    }
    if (c == '8') {
        return 127;
    }
    if (c == '/') {
        return 31;
    }
    return c;
}

KeyRoute translateCharacter(char32_t c, const KeyModifiers& m) {
    if (m.ctrl && m.alt) {
        return gameKey();
    }
    if (m.alt) {
        if (const auto code = altScanCode(c)) {
            return extended(*code);
        }
        return gameKey();
    }
    if (m.ctrl) {
        const char32_t control = withCtrl(c);
        if (control >= 1 && control <= 31) {
            return gameKey(std::string(1, static_cast<char>(control)));
        }
        return gameKey();
    }
    if (const auto code = cp437FromUnicode(c)) {
        return gameKey(std::string(1, static_cast<char>(*code)));
    }
    return gameKey();
}

KeyRoute translateNamed(const KeyDown& down) {
    const KeyModifiers& m = down.modifiers;
    if (down.key == Key::Enter && m.alt) {
        return {KeyKind::Display, {}};
    }
    if (down.key == Key::F4 && m.alt) {
        return {KeyKind::Quit, {}};
    }
    for (const auto& [key, code] : kScanCodes) {
        if (down.key == key) {
            return extended(code);
        }
    }
    if (down.key == Key::Delete) {
        // The keypad's Del is an extended key; the grey one types DEL, which the PC turned into
        // the same key only when typed alone.
        return down.keypad || (!m.ctrl && !m.alt) ? extended(kDeleteScanCode) : gameKey();
    }
    for (const auto& [key, control] : kControlKeys) {
        if (down.key == key) {
            return m.alt ? gameKey() : gameKey(std::string(1, control));
        }
    }
    // Print Screen, Menu and keys without a name.
    return gameKey();
}

}  // namespace

KeyRoute translateKey(const KeyDown& down) {
    switch (down.key) {
        case Key::Pause:
            return {down.modifiers.ctrl ? KeyKind::Quit : KeyKind::Pause, {}};
        case Key::Shift:
        case Key::Control:
        case Key::Alt:
        case Key::AltGraph:
        case Key::Meta:
        case Key::Fn:
            return {KeyKind::Modifier, {}};
        case Key::CapsLock:
        case Key::NumLock:
        case Key::ScrollLock:
            return {KeyKind::Lock, {}};
        default:
            break;
    }
    if (down.modifiers.meta) {
        return {KeyKind::System, {}};
    }
    return down.key == Key::Character ? translateCharacter(down.character, down.modifiers)
                                      : translateNamed(down);
}

bool isQueuedKey(std::string_view key) {
    if (key.size() == 1) {
        return key[0] != '\0';
    }
    if (key.size() != 2 || key[0] != '\0') {
        return false;
    }
    const auto code = static_cast<unsigned char>(key[1]);
    if (code == kDeleteScanCode) {
        return true;
    }
    for (const auto& [name, scanCode] : kScanCodes) {
        if (scanCode == code) {
            return true;
        }
    }
    for (const auto& [row, first] : kAltRows) {
        if (code >= first && code < first + row.size()) {
            return true;
        }
    }
    return false;
}

}  // namespace racer
