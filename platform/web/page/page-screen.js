// The picture: the canvas the game's frames are drawn on, placed where the page's layout puts
// it, on whole device pixels at any pixel ratio. Until the game draws, the page shows words of
// what it does, not an empty picture.

export function makeScreen({ canvas, frame, observer }) {
  const context = canvas.getContext("2d", { alpha: false });
  const image = context.createImageData(frame.width, frame.height);
  let drawn = false;
  return {
    context,
    get drawn() { return drawn; },

    // A frame of RGBA bytes; the first of a run shows the picture.
    draw(rgba) {
      image.data.set(rgba);
      context.putImageData(image, 0, 0);
      const first = !drawn;
      if (first) {
        drawn = true;
        canvas.classList.remove("waiting");
      }
      observer.note("drawn", rgba);
      return first;
    },

    // A new run: hidden again until its first frame.
    restart() {
      drawn = false;
      canvas.classList.add("waiting");
      canvas.hidden = false;
    },

    hide() { canvas.hidden = true; },

    // The picture at `box` in device pixels, by a transform, which counts in floating point: a
    // box's own place and size count in 64ths of a CSS pixel, which misses whole device pixels
    // at most ratios.
    place(box, ratio, smoothed) {
      const style = canvas.style;
      style.left = "0";
      style.top = "0";
      style.width = frame.width + "px";
      style.height = frame.height + "px";
      style.transformOrigin = "0 0";
      style.transform = `translate(${box.x / ratio}px, ${box.y / ratio}px) ` +
        `scale(${box.width / (frame.width * ratio)}, ${box.height / (frame.height * ratio)})`;
      style.imageRendering = smoothed ? "auto" : "pixelated";
    },
  };
}

// An element at a box of device pixels, in CSS pixels.
export function placeAt(element, box, ratio) {
  element.style.left = (box.x / ratio) + "px";
  element.style.top = (box.y / ratio) + "px";
  element.style.width = (box.width / ratio) + "px";
  element.style.height = (box.height / ratio) + "px";
}

// The page's size in device pixels, and device pixels per CSS pixel.
export function pixelRatio() {
  return globalThis.devicePixelRatio || 1;
}
export function deviceSize() {
  const rect = document.documentElement.getBoundingClientRect();
  return { width: Math.round(rect.width * pixelRatio()), height: Math.round(rect.height * pixelRatio()) };
}
