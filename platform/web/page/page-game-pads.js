// The pads the browser knows, as the numbers the game reads (the table's `pad`): per pad
// whether it is there, then its buttons in the table's order (1 for down), then the left
// stick's x and y. A pad that the browser knows in no standard layout is read as most such pads
// are laid out: the first stick on the first two axes, the d-pad on the last two (on pads of
// four axes or more), the main button first; its other buttons do nothing, since nothing says
// which is which.

export function readPads(slots, most, observer) {
  const pads = globalThis.navigator && navigator.getGamepads ? navigator.getGamepads() : [];
  const buttons = slots.buttons;
  const numbers = new Float32Array(most * slots.numbers);
  let seen = 0;
  for (let i = 0; i < most; ++i) {
    const pad = i < pads.length ? pads[i] : null;
    const at = i * slots.numbers;
    if (!pad || !pad.connected) {
      continue;
    }
    ++seen;
    numbers[at + slots.present] = 1;
    const hold = function (slot, down) {
      numbers[at + slots.firstButton + slot] = down ? 1 : 0;
    };
    if (pad.mapping === "standard") {
      buttons.forEach(function (index, slot) {
        const button = pad.buttons[index];
        hold(slot, button && button.pressed);
      });
    } else {
      const other = slots.otherLayout;
      const axes = pad.axes.length;
      const dpadX = axes >= 4 ? pad.axes[axes - 2] : 0;
      const dpadY = axes >= 4 ? pad.axes[axes - 1] : 0;
      hold(other.main, pad.buttons.length > 0 && pad.buttons[0].pressed);
      hold(other.up, dpadY < -0.5);
      hold(other.down, dpadY > 0.5);
      hold(other.left, dpadX < -0.5);
      hold(other.right, dpadX > 0.5);
    }
    numbers[at + slots.stickX] = pad.axes.length > 0 ? pad.axes[0] : 0;
    numbers[at + slots.stickY] = pad.axes.length > 1 ? pad.axes[1] : 0;
  }
  observer.note("pads", seen);
  return numbers;
}
