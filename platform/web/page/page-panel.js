// A panel of the page: a modal dialog over everything, the rest of the page out of reach until
// it closes. It closes by its own button, by a tap or click outside it, by Escape and by F1 (the
// page's key handler asks `openPanel`), and the focus goes back where it was. While any panel is
// open the game holds.

const shown = new Set();

// The panel open now, or null.
export function openPanel() {
  return shown.size > 0 ? [...shown][shown.size - 1] : null;
}

export function makePanel({ dialog, closeButton, onChange }) {
  let returnTo = null;
  const panel = {
    get open() { return shown.has(panel); },
    show(focus) {
      if (panel.open) {
        return;
      }
      returnTo = document.activeElement;
      shown.add(panel);
      dialog.showModal();
      (focus || closeButton).focus();
      onChange(true);
    },
    hide() {
      if (!panel.open) {
        return;
      }
      shown.delete(panel);
      if (dialog.open) {
        dialog.close();
      }
      onChange(false);
      if (returnTo && returnTo !== document.body && document.contains(returnTo)) {
        returnTo.focus();
      }
      // Focus left inside the closed panel (a click on its backdrop focuses the panel itself)
      // would keep the keys from the page: it goes back to the page.
      if (dialog.contains(document.activeElement)) {
        document.activeElement.blur();
      }
    },
  };
  closeButton.addEventListener("click", () => panel.hide());
  // A tap or click outside the panel: on its backdrop, the event's target is the dialog itself,
  // outside its box.
  dialog.addEventListener("click", function (event) {
    if (event.target !== dialog) {
      return;
    }
    const r = dialog.getBoundingClientRect();
    if (event.clientX < r.left || event.clientX > r.right || event.clientY < r.top ||
        event.clientY > r.bottom) {
      panel.hide();
    }
  });
  // Closed by the browser itself (its own Escape). The event comes a moment after any close,
  // by when the panel may be open again: only a panel still closed is hidden.
  dialog.addEventListener("close", function () {
    if (!dialog.open) {
      panel.hide();
    }
  });
  return panel;
}
