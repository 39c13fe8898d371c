// The on-screen pad: a cross of the direction keys and a column of the other keys (the table's
// `touchKeys`), each a button named by its key, beside or below the picture and never over it.
// A button goes down with a touch (or a click) and up when it ends; several can be held at once.
// On a device with touch the pad is shown from the start; elsewhere at the first touch.

import { placeAt } from "./page-screen.js";

export function makeTouchPad({ touchKeys, keyShare, gapShare, game, observer, onKey }) {
  const groups = [{ id: "pad-cross", name: "cross" }, { id: "pad-keys", name: "keys" }];
  const [cross, keys] = groups.map(function (group) {
    const box = document.createElement("div");
    box.id = group.id;
    box.className = "pad";
    box.hidden = true;
    box.style.setProperty("--key", `${keyShare}cqmin`);
    box.style.setProperty("--gap", `${gapShare}cqmin`);
    const grid = document.createElement("div");
    grid.className = "pad-grid";
    box.appendChild(grid);
    for (const key of touchKeys.filter((k) => k.group === group.name)) {
      grid.appendChild(padButton(key, game, onKey));
    }
    document.body.appendChild(box);
    return box;
  });

  let shown = false;
  const show = function () {
    shown = true;
    observer.note("padShown");
  };
  if (globalThis.matchMedia && matchMedia("(pointer: coarse)").matches) {
    show();
  } else {
    document.addEventListener("pointerdown", function (event) {
      if (event.pointerType === "touch" && !shown) {
        show();
      }
    }, true);
  }

  return {
    cross, keys,
    get shown() { return shown; },
    // Where the layout puts the two groups, in device pixels; hidden without a pad.
    place(crossBox, keysBox, ratio, padShown) {
      cross.hidden = !padShown;
      keys.hidden = !padShown;
      if (padShown) {
        placeAt(cross, crossBox, ratio);
        placeAt(keys, keysBox, ratio);
      }
    },
    hide() {
      cross.hidden = true;
      keys.hidden = true;
    },
    // The cross's top left corner, which holds no key, in CSS pixels: as wide as the key left
    // of the middle and as tall as the key above it. Null without the pad.
    freeCorner() {
      if (cross.hidden) {
        return null;
      }
      const find = (column, row) => [...cross.querySelectorAll("button")].find(
        (b) => b.style.gridColumn === String(column) && b.style.gridRow === String(row));
      const left = find(1, 2);
      const top = find(2, 1);
      if (!left || !top) {
        return null;
      }
      const l = left.getBoundingClientRect();
      const t = top.getBoundingClientRect();
      return { x: l.x, y: t.y, width: l.width, height: t.height };
    },
  };
}

function padButton(key, game, onKey) {
  const button = document.createElement("button");
  button.type = "button";
  button.textContent = key.label;
  button.setAttribute("aria-label", key.label);
  // A finger's control: the keyboard has the keys themselves.
  button.tabIndex = -1;
  button.style.gridColumn = String(key.column);
  button.style.gridRow = String(key.row);
  const up = function () {
    if (button.classList.contains("held")) {
      button.classList.remove("held");
      game.padKey(key.control, false);
    }
  };
  button.addEventListener("pointerdown", function (event) {
    event.preventDefault();
    if (button.setPointerCapture) {
      button.setPointerCapture(event.pointerId);
    }
    if (!button.classList.contains("held")) {
      button.classList.add("held");
      onKey();
      game.padKey(key.control, true);
    }
  });
  button.addEventListener("pointerup", up);
  button.addEventListener("pointercancel", up);
  button.addEventListener("lostpointercapture", up);
  button.addEventListener("contextmenu", function (event) { event.preventDefault(); });
  return button;
}
