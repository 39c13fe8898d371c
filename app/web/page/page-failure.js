// One failure, told alone on the page in place of everything else: why the game cannot start,
// why it stopped, or why a file cannot be played, with what to do (and, for a file, what the
// page offers instead).

export function makeFailure() {
  const element = document.getElementById("failure");
  const actions = document.getElementById("failure-actions");
  return {
    get shown() { return !element.hidden; },
    show({ title, cause, advice, actions: offered = [] }) {
      // Whatever the page had open closes: the failure stands alone.
      for (const dialog of document.querySelectorAll("dialog[open]")) {
        dialog.close();
      }
      document.body.classList.add("failed");
      document.getElementById("failure-title").textContent = title;
      document.getElementById("failure-cause").textContent = cause;
      document.getElementById("failure-advice").textContent = advice;
      actions.textContent = "";
      actions.append(...offered);
      actions.hidden = offered.length === 0;
      element.hidden = false;
      console.error(`${title} ${cause}`);
    },
    hide() {
      document.body.classList.remove("failed");
      element.hidden = true;
    },
  };
}
