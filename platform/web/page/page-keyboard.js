// The page's keys: every key that goes down while the page has the keyboard, wherever its focus
// lies, goes to the game (KeyboardEvent.key, .code and the table's flags), unless one of the
// page's own handlers takes it first; the game answers whether the browser is to see it.

export function listenToKeys({ game, keyFlags, pageKeys, onKey }) {
  globalThis.addEventListener("keydown", function (event) {
    for (const handler of pageKeys) {
      if (handler(event)) {
        return;
      }
    }
    onKey();
    if (game.keyDown(event.key || "", event.code || "", flagsOf(event, keyFlags))) {
      event.preventDefault();
    }
  }, true);
}

// The flags of a key that goes down, as the table's bits.
export function flagsOf(event, bits) {
  const state = (name) => event.getModifierState ? event.getModifierState(name) : false;
  return (event.ctrlKey ? bits.ctrl : 0) | (event.altKey ? bits.alt : 0) |
    (event.shiftKey ? bits.shift : 0) | (event.metaKey ? bits.meta : 0) |
    (state("AltGraph") ? bits.altGraph : 0) | (state("CapsLock") ? bits.capsLock : 0) |
    (state("NumLock") ? bits.numLock : 0) | (event.location === 3 ? bits.numpad : 0);
}

// Tab and Shift+Tab move the focus between the page's controls, as on any page, and Enter
// presses the one in focus: the game has no use for Tab, and Enter goes to it whenever no
// control of the page has the focus. Every other key still drives the game.
export function focusKeys(event) {
  if (event.altKey || event.ctrlKey || event.metaKey) {
    return false;
  }
  if (event.key === "Tab") {
    return true;
  }
  const focused = document.activeElement;
  return event.key === "Enter" && focused !== null && focused !== document.body &&
    focused.matches("button, a[href], input");
}
