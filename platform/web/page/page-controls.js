// A control of the page: a button that looks like one (index.html's `.control`), readable on
// black, a finger's size, with a ring that a keyboard player can see.

export function makeButton(id, label, act) {
  const button = document.createElement("button");
  button.type = "button";
  if (id) {
    button.id = id;
  }
  button.className = "control";
  button.textContent = label;
  if (act) {
    button.addEventListener("click", act);
  }
  return button;
}
