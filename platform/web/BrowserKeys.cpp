#include "platform/web/BrowserKeys.h"

#include <array>
#include <utility>

namespace racer {

namespace {

constexpr std::array<std::pair<std::string_view, SpecialKey>, 30> kNamedSpecialKeys = {{
    {"F1", SpecialKey::F1},           {"F2", SpecialKey::F2},
    {"F3", SpecialKey::F3},           {"F4", SpecialKey::F4},
    {"F5", SpecialKey::F5},           {"F6", SpecialKey::F6},
    {"F7", SpecialKey::F7},           {"F8", SpecialKey::F8},
    {"F9", SpecialKey::F9},           {"F10", SpecialKey::F10},
    {"F11", SpecialKey::F11},         {"F12", SpecialKey::F12},
    {"ArrowUp", SpecialKey::Up},      {"ArrowDown", SpecialKey::Down},
    {"ArrowLeft", SpecialKey::Left},  {"ArrowRight", SpecialKey::Right},
    {"Home", SpecialKey::Home},       {"End", SpecialKey::End},
    {"PageUp", SpecialKey::PageUp},   {"PageDown", SpecialKey::PageDown},
    {"Insert", SpecialKey::Insert},   {"Clear", SpecialKey::Begin},  // keypad 5 with Num Lock off
    {"NumLock", SpecialKey::NumLock}, {"Shift", SpecialKey::Shift},
    {"Control", SpecialKey::Control}, {"Alt", SpecialKey::Alt},
    {"AltGraph", SpecialKey::Alt},    {"Meta", SpecialKey::Super},
    {"OS", SpecialKey::Super},        {"Super", SpecialKey::Super},
}};

// Keys the browser names but the window system reports as characters. The grey Delete key
// arrives as 127, like the desktop's; the translation turns it into the keypad's Delete.
constexpr std::array<std::pair<std::string_view, unsigned char>, 5> kNamedCharacters = {{
    {"Enter", 13},
    {"Tab", 9},
    {"Backspace", 8},
    {"Escape", 27},
    {"Delete", 127},
}};

constexpr std::array<std::string_view, 3> kLocks = {"CapsLock", "ScrollLock", "Fn"};

// Ctrl with a character, as the X keyboard mapping gives it.
unsigned char withCtrl(unsigned char c) {
    if ((c >= '@' && c <= '_') || (c >= 'a' && c <= 'z')) {
        return static_cast<unsigned char>(c & 0x1F);
    }
    switch (c) {
        case '2':
        case ' ':
            return 0;
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
            return static_cast<unsigned char>(c - '3' + 27);
        case '8':
        case '?':
            return 127;
        case '/':
            return 31;
        default:
            return c;
    }
}

bool isLoneModifier(SpecialKey key) {
    return key == SpecialKey::Shift || key == SpecialKey::Control || key == SpecialKey::Alt ||
           key == SpecialKey::Super || key == SpecialKey::NumLock;
}

bool isFunctionKey(SpecialKey key) {
    return key >= SpecialKey::F1 && key <= SpecialKey::F12;
}

}  // namespace

PageKey readBrowserKey(const BrowserKey& key) {
    const KeyModifiers modifiers{
        .shift = key.shift, .ctrl = key.ctrl, .alt = key.alt, .super = key.meta};
    const bool withShortcutModifier = key.ctrl || key.alt || key.meta;
    PageKey page;
    page.browsersOwn = withShortcutModifier;

    // Ctrl turns the Pause key into Break; some browsers name it "Cancel" then.
    if (key.code == "Pause" || key.key == "Pause" || key.key == "Cancel") {
        page.kind = key.ctrl || key.key == "Cancel" ? PageKey::Kind::Break : PageKey::Kind::Pause;
        page.browsersOwn = false;
        return page;
    }
    for (const auto& [name, special] : kNamedSpecialKeys) {
        if (key.key == name) {
            page.kind = isLoneModifier(special) ? PageKey::Kind::Modifier : PageKey::Kind::Game;
            page.event = KeyEvent::pressed(special, modifiers);
            page.browsersOwn =
                page.browsersOwn || isFunctionKey(special) || page.kind == PageKey::Kind::Modifier;
            return page;
        }
    }
    for (const std::string_view lock : kLocks) {
        if (key.key == lock) {
            page.kind = PageKey::Kind::Modifier;
            page.browsersOwn = true;
            return page;
        }
    }
    std::optional<unsigned char> character;
    for (const auto& [name, c] : kNamedCharacters) {
        if (key.key == name) {
            character = c;
        }
    }
    if (!character && key.key.size() == 1 && key.key[0] >= ' ' && key.key[0] <= '~') {
        const auto c = static_cast<unsigned char>(key.key[0]);
        character = key.ctrl && !key.alt ? withCtrl(c) : c;
    }
    if (!character) {
        return page;
    }
    page.kind = PageKey::Kind::Game;
    page.event = KeyEvent::typed(*character, modifiers);
    if (key.alt && !key.ctrl && !key.meta && *character == 13) {
        // Alt+Enter is the game's: it cycles the display.
        page.browsersOwn = false;
    }
    return page;
}

}  // namespace racer
