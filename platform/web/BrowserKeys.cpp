#include "platform/web/BrowserKeys.h"

#include <array>
#include <optional>
#include <utility>

namespace racer {

namespace {

// The KeyboardEvent.key names of the keys that type no character of their own.
constexpr std::array<std::pair<std::string_view, Key>, 43> kNamedKeys{{
    {"F1", Key::F1},
    {"F2", Key::F2},
    {"F3", Key::F3},
    {"F4", Key::F4},
    {"F5", Key::F5},
    {"F6", Key::F6},
    {"F7", Key::F7},
    {"F8", Key::F8},
    {"F9", Key::F9},
    {"F10", Key::F10},
    {"F11", Key::F11},
    {"F12", Key::F12},
    {"ArrowUp", Key::Up},
    {"ArrowDown", Key::Down},
    {"ArrowLeft", Key::Left},
    {"ArrowRight", Key::Right},
    {"Home", Key::Home},
    {"End", Key::End},
    {"PageUp", Key::PageUp},
    {"PageDown", Key::PageDown},
    {"Insert", Key::Insert},
    {"Delete", Key::Delete},
    {"Clear", Key::Begin},  // the keypad's 5 with Num Lock off
    {"Enter", Key::Enter},
    {"Tab", Key::Tab},
    {"Backspace", Key::Backspace},
    {"Escape", Key::Escape},
    {"PrintScreen", Key::PrintScreen},
    {"ContextMenu", Key::ContextMenu},
    {"Shift", Key::Shift},
    {"Control", Key::Control},
    {"Alt", Key::Alt},
    {"AltGraph", Key::AltGraph},
    {"Meta", Key::Meta},
    {"OS", Key::Meta},  // older browsers' name for Meta
    {"Super", Key::Meta},
    {"Hyper", Key::Meta},
    {"Fn", Key::Fn},
    {"FnLock", Key::Fn},
    {"CapsLock", Key::CapsLock},
    {"NumLock", Key::NumLock},
    {"ScrollLock", Key::ScrollLock},
    {"Scroll", Key::ScrollLock},  // older browsers' name for Scroll Lock
}};

// The one character of `text` (UTF-8), or nothing when it holds none or more than one.
std::optional<char32_t> onlyCharacter(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    char32_t c = 0;
    if (lead < 0x80) {
        length = 1;
        c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        c = lead & 0x07;
    } else {
        return std::nullopt;
    }
    if (text.size() != length) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) {
            return std::nullopt;
        }
        c = (c << 6) | (next & 0x3F);
    }
    // Control characters are no key's character: the keys that type them have names.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
        return std::nullopt;
    }
    return c;
}

bool isFunctionKey(Key key) {
    return key >= Key::F1 && key <= Key::F12;
}

}  // namespace

KeyDown keyDownFromBrowser(const BrowserKey& key) {
    KeyDown down;
    down.keypad = key.numpad;
    down.modifiers = {.shift = key.shift,
                      .ctrl = key.ctrl && !key.altGraph,
                      .alt = key.alt && !key.altGraph,
                      .meta = key.meta};
    down.locks = {.capsLock = key.capsLock, .numLock = key.numLock};
    // Ctrl turns Pause into Break, which some browsers name "Cancel"; the key's place tells it
    // whatever the name.
    if (key.key == "Pause" || key.key == "Cancel" || key.code == "Pause") {
        down.key = Key::Pause;
        down.modifiers.ctrl = down.modifiers.ctrl || key.key == "Cancel";
        return down;
    }
    for (const auto& [name, named] : kNamedKeys) {
        if (key.key == name) {
            down.key = named;
            return down;
        }
    }
    if (const auto character = onlyCharacter(key.key)) {
        down.key = Key::Character;
        down.character = *character;
        return down;
    }
    // "Dead", "Unidentified", "Process" and the keys of media and other devices.
    down.key = Key::Unidentified;
    return down;
}

bool keptFromBrowser(const KeyDown& down, KeyKind kind) {
    switch (kind) {
        case KeyKind::Display:
        case KeyKind::Pause:
            return true;
        case KeyKind::Quit:
            // Ctrl+Break is the game's; Alt+F4 closes the browser's window where it lets it
            // through.
            return down.key == Key::Pause;
        case KeyKind::Modifier:
        case KeyKind::Lock:
        case KeyKind::System:
            return false;
        case KeyKind::Game:
            break;
    }
    const KeyModifiers& m = down.modifiers;
    return !m.ctrl && !m.alt && !m.meta && !isFunctionKey(down.key);
}

}  // namespace racer
