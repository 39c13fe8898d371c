// A replay's bar, right under the picture (the page's layout leaves it its rows): the timeline,
// Play/Pause, Step, slower and faster with the speed, and where the replay stands; once it has
// ended, how it ended, Play again and Open another. Every control sends the viewer's request
// down the same path as its key (the table's `bar.requests`).

import { placeAt } from "./page-screen.js";

export function makeReplayBar({ bar: table, game, observer, onKey, openKeys, chooser }) {
  const bar = document.getElementById("viewer-bar");
  const timeline = document.getElementById("viewer-timeline");
  bar.style.setProperty("--row", table.rowCss + "px");
  const send = (name, ms) => game.barRequest(table.requests[name], ms);
  let shown = false;
  let dragging = false;
  let seekSentAt = -Infinity;
  let seekTimer = null;
  let seekSent = null;

  // Dragged, the timeline seeks as it goes, a few times a second at most, and to where it is
  // let go.
  const seekNow = function () {
    seekTimer = null;
    const ms = Number(timeline.value);
    if (ms === seekSent) {
      return;
    }
    seekSent = ms;
    seekSentAt = performance.now();
    observer.note("barSeek");
    send("seekTo", ms);
  };
  timeline.addEventListener("input", function () {
    dragging = true;
    if (seekTimer !== null) {
      return;
    }
    const wait = seekSentAt + table.seekEveryMs - performance.now();
    if (wait <= 0) {
      seekNow();
    } else {
      seekTimer = setTimeout(seekNow, wait);
    }
  });
  timeline.addEventListener("change", function () {
    dragging = false;
    if (seekTimer !== null) {
      clearTimeout(seekTimer);
    }
    seekNow();
  });
  const click = function (id, act) {
    document.getElementById(id).addEventListener("click", function () {
      onKey();
      act();
    });
  };
  click("viewer-play", () => game.barPause());
  click("viewer-step", () => send("step"));
  click("viewer-slower", () => send("slower"));
  click("viewer-faster", () => send("faster"));
  click("viewer-again", function () {
    observer.note("viewerAgain");
    game.barAgain();
  });
  const [open, file] = chooser("viewer-open", "viewer-file", "Open another\u2026");
  open.classList.add("once-ended");
  document.getElementById("viewer-again").after(open, file);
  document.getElementById("viewer-keys").addEventListener("click", openKeys);

  return {
    get shown() { return shown; },
    show(on) {
      shown = on;
      seekSent = null;
      bar.hidden = !shown;
    },
    hide() {
      shown = false;
      bar.hidden = true;
    },
    // At `box` in device pixels, in as many rows as its height holds.
    place(box, ratio) {
      bar.hidden = !shown;
      if (shown) {
        placeAt(bar, box, ratio);
        bar.dataset.rows = String(Math.round(box.height / ratio / table.rowCss));
      }
    },

    // Where the replay stands, as the program wrote it: the timeline (left alone while it is
    // dragged), the speed, Play or Pause, and the status in words; once ended, how it ended,
    // with Play again and Open another.
    status(v) {
      const words = v.text;
      const ended = v.ended;
      timeline.max = String(v.totalMs);
      if (!dragging) {
        timeline.value = String(v.ms);
      }
      timeline.setAttribute("aria-valuetext", ended ? words : words.split(", ")[0]);
      document.getElementById("viewer-speed").textContent = v.speed;
      const play = document.getElementById("viewer-play");
      play.textContent = v.paused ? "Play" : "Pause";
      play.setAttribute("aria-pressed", v.paused ? "true" : "false");
      const where = document.getElementById("viewer-where");
      where.textContent = words;
      where.classList.toggle("departed", ended && !v.matched);
      // Once ended, the controls that play give way to the two that start anew; the focus goes
      // with them rather than to nowhere.
      const wasEnded = bar.classList.contains("ended");
      const inBar = bar.contains(document.activeElement);
      bar.classList.toggle("ended", ended);
      if (inBar && wasEnded !== ended) {
        document.getElementById(ended ? "viewer-again" : "viewer-play").focus();
      }
      observer.note("viewer", v);
    },
  };
}
