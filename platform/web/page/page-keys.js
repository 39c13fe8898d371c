// The list of keys: once as a line on a first visit, and on demand as a panel, with the Keys
// button that opens it. Never over a race: the line is over the selection page at most, and
// the panel holds the game while it is open. The panel also holds what the page offers a player
// who has no keyboard (`actions`: open a replay, end the game), so that a finger reaches all a
// keyboard does through the Keys button.

import { makePanel, openPanel } from "./page-panel.js";
import { makeButton } from "./page-controls.js";

const SEEN = "passage-racer-keys-seen";

export function makeKeys({ observer, actions, onPanel }) {
  const line = document.getElementById("keys-line");
  const button = document.getElementById("keys-button");
  const closeButton = document.getElementById("keys-close");
  const confirm = document.getElementById("keys-confirm");
  let guide = [];
  let viewerGuide = [];
  let lineGone = false;
  let touch = false;
  const panel = makePanel({
    dialog: document.getElementById("keys-panel"), closeButton,
    onChange(open) {
      observer.note("keysPanel", open);
      onPanel(open);
    },
  });

  // The list as one line: "Choose a car with 4 and 6, race with Space, ...", in the touch
  // pad's names where the pad is shown.
  const lineText = function () {
    const parts = guide.filter((entry) => !touch || entry.touch)
      .map((entry) => `${entry.action} with ${touch ? entry.touch : entry.keys}`);
    const text = parts.join(", ");
    return text.charAt(0).toUpperCase() + text.slice(1) + ". " +
      (touch ? "Keys shows this list again." : "F1 shows this list again.");
  };

  // Whether this browser has shown the keys line before: it is shown on a first visit only.
  const lineSeen = function () {
    try {
      return localStorage.getItem(SEEN) !== null;
    } catch (error) {
      return false;
    }
  };

  // The first key or tap: the line goes, for this visit and every later one.
  const dismissLine = function () {
    if (lineGone) {
      return;
    }
    lineGone = true;
    line.hidden = true;
    try {
      localStorage.setItem(SEEN, "1");
    } catch (error) {
      // A browser that keeps nothing shows the line again next time.
    }
  };

  const fill = function (rows, entries) {
    rows.textContent = "";
    for (const entry of entries) {
      if (touch && !entry.touch) {
        continue;
      }
      const row = document.createElement("tr");
      const keys = document.createElement("th");
      keys.scope = "row";
      keys.textContent = touch ? entry.touch : entry.keys;
      const action = document.createElement("td");
      action.textContent = entry.action;
      row.append(keys, action);
      rows.appendChild(row);
    }
  };

  const actionRow = document.getElementById("keys-actions");
  const askFirst = function (action) {
    document.getElementById("keys-question").textContent = action.confirm.question;
    const yes = document.getElementById("keys-yes");
    yes.textContent = action.confirm.yes;
    yes.onclick = function () {
      setOpen(false);
      action.act();
    };
    confirm.hidden = false;
    actionRow.hidden = true;
    document.getElementById("keys-no").focus();
  };
  document.getElementById("keys-no").addEventListener("click", function () {
    confirm.hidden = true;
    actionRow.hidden = false;
    closeButton.focus();
  });
  const showActions = function () {
    actionRow.textContent = "";
    for (const action of actions()) {
      const control = action.make ? action.make() : makeButton(action.id, action.label, function () {
        if (action.confirm) {
          askFirst(action);
        } else {
          setOpen(false);
          action.act();
        }
      });
      actionRow.append(...[control].flat());
    }
    confirm.hidden = true;
    actionRow.hidden = false;
  };

  const setOpen = function (wanted) {
    if (!wanted) {
      panel.hide();
      return;
    }
    if (panel.open) {
      return;
    }
    fill(document.getElementById("keys-rows"), guide);
    fill(document.getElementById("viewer-keys-rows"), viewerGuide);
    document.getElementById("keys-note").textContent = touch
      ? "The game holds while this list is open. A tap outside it closes it."
      : "The game holds while this list is open. F1 or Escape closes it.";
    showActions();
    panel.show();
  };
  button.addEventListener("click", () => setOpen(true));
  document.addEventListener("pointerdown", dismissLine, true);

  return {
    get open() { return panel.open; },
    setOpen,
    dismissLine,
    setGuide(keys, viewerKeys) {
      guide = keys;
      viewerGuide = viewerKeys;
    },
    setTouch(on) { touch = on; },

    // The page's own keys, before the game's: the first of them sends the keys line away, F1
    // opens the list and closes any panel, and while a panel is open the keys are the page's
    // (Escape closes it, Tab moves between its controls) and not the game's. True when the
    // game is not to see the key.
    pageKey(event) {
      dismissLine();
      const open = openPanel();
      if (event.key === "F1") {
        event.preventDefault();
        if (open) {
          open.hide();
        } else {
          setOpen(true);
        }
        return true;
      }
      if (open) {
        if (event.key === "Escape") {
          event.preventDefault();
          open.hide();
        }
        return true;
      }
      return false;
    },

    // Places the Keys button and the keys line beside the picture where there is room, given
    // the room (in CSS pixels: the picture, with a replay's bar under it, the rows the pad
    // leaves, and the pad's free corner where it is shown) and what the page shows: the button
    // in the room right of the picture or above or below it, the line below or above it;
    // without room, the line is a thin bar over the bottom edge of the picture (the selection
    // page: the line goes at the first key), and the button goes into the pad's free corner,
    // or without a pad is left out (F1 opens the list). A replay's bar shows neither: it has its own Keys
    // button, and a replay needs no line.
    place(room, { running, barShown }) {
      if (!room) {
        return;
      }
      if (barShown) {
        button.hidden = true;
        line.hidden = true;
        return;
      }
      const p = room.picture;
      const top = p.y - room.top;
      const bottom = room.bottom - (p.y + p.height);
      // Right of the picture: the page's black, or the column of the pad's other keys.
      const right = room.width - (p.x + p.width);
      button.hidden = !running;
      if (running) {
        button.style.left = "";
        button.style.top = "";
        button.style.width = "";
        button.style.height = "";
        const w = button.offsetWidth + 16;
        const h = button.offsetHeight + 16;
        if (right >= w) {
          button.style.left = (room.width - w + 8) + "px";
          button.style.top = (room.top + 8) + "px";
        } else if (top >= h) {
          button.style.left = (p.x + p.width - w + 8) + "px";
          button.style.top = (room.top + (top - h) / 2 + 8) + "px";
        } else if (bottom >= h) {
          button.style.left = (p.x + p.width - w + 8) + "px";
          button.style.top = (room.bottom - bottom + (bottom - h) / 2 + 8) + "px";
        } else if (room.padCell) {
          // A corner of the pad's cross, which holds no key: a finger always has the button.
          const cell = room.padCell;
          button.style.left = cell.x + "px";
          button.style.top = cell.y + "px";
          button.style.width = cell.width + "px";
          button.style.height = cell.height + "px";
        } else {
          button.hidden = true;
        }
      }
      const shown = running && !lineGone && !lineSeen();
      line.hidden = !shown;
      if (!shown) {
        return;
      }
      line.textContent = lineText();
      line.style.left = p.x + "px";
      line.style.width = p.width + "px";
      line.classList.remove("bar");
      const buttonAbove = !button.hidden && parseFloat(button.style.top) < p.y;
      // Outside the picture in a smaller type if need be, before it goes over the picture.
      for (const size of [15, 13, 12]) {
        line.style.fontSize = size + "px";
        const h = line.offsetHeight;
        if (bottom >= h) {
          line.style.top = (p.y + p.height + (bottom - h) / 2) + "px";
          return;
        }
        if (top >= h && !buttonAbove) {
          line.style.top = (room.top + (top - h) / 2) + "px";
          return;
        }
      }
      line.style.fontSize = "";
      line.classList.add("bar");
      line.style.top = (p.y + p.height - line.offsetHeight) + "px";
    },

    hide() {
      setOpen(false);
      button.hidden = true;
      line.hidden = true;
    },
  };
}
