// The loading line: what the page waits for, counted in bytes as they come, and a file that
// makes no progress for a while, while nothing else does either, told as not arriving, with a
// Retry. It goes once the game draws, or once the start has failed.

// Long enough for a slow link's first bytes, short enough for a player.
export const STALL_SECONDS = 6;

const kilobytes = (bytes) => Math.round(bytes / 1000);

export function makeLoading({ observer }) {
  const element = document.getElementById("loading");
  const line = document.getElementById("loading-line");
  const retryButton = document.getElementById("loading-retry");
  // What the page waits for, by name: the bytes in so far, the whole size (null where the host
  // does not say it, 0 for a wait that is counted in no bytes), and whether it is in.
  const loads = new Map();
  let lastProgressAt = performance.now();
  let over = false;
  // What Retry does: a new visit, unless a wait knows better.
  let retry = () => location.reload();

  const words = function () {
    let received = 0;
    let total = 0;
    let whole = true;
    let waiting = false;
    for (const file of loads.values()) {
      received += file.received;
      total += file.total || 0;
      whole = whole && file.total !== null;
      waiting = waiting || !file.done;
    }
    if (loads.size > 0 && !waiting) {
      return "Starting Passage Racer\u2026";
    }
    if (received === 0 && total === 0) {
      return "Loading Passage Racer\u2026";
    }
    return `Loading Passage Racer\u2026 ${kilobytes(received)}` +
      (whole ? ` of ${kilobytes(total)} KB` : " KB");
  };

  // The file that holds the start up: one with bytes before a wait counted in none (the
  // thread's script waits for the module).
  const stalledFile = function () {
    const waiting = [...loads].filter(([, file]) => !file.done);
    waiting.sort((a, b) => (b[1].total !== 0) - (a[1].total !== 0));
    return waiting.length > 0 ? waiting[0] : null;
  };

  const show = function () {
    if (over) {
      return;
    }
    const quiet = (performance.now() - lastProgressAt) / 1000;
    const stalled = quiet >= STALL_SECONDS ? stalledFile() : null;
    if (stalled) {
      const [name, file] = stalled;
      const sofar = file.received === 0 ? ""
        : ` (${kilobytes(file.received)}${file.total ? ` of ${kilobytes(file.total)}` : ""} KB` +
          " so far)";
      line.textContent = `${name} is not arriving: nothing came for ${Math.floor(quiet)} s` +
        `${sofar}. The host or the network is slow; the page goes on waiting and starts ` +
        "once it comes.";
    } else {
      line.textContent = words();
    }
    retryButton.hidden = !stalled;
    observer.note("stalled", stalled ? stalled[0] : null);
  };

  const ticker = setInterval(show, 500);
  retryButton.addEventListener("click", function () {
    lastProgressAt = performance.now();
    show();
    retry();
  });

  return {
    // Where a file stands: its bytes so far, its whole size and whether it is in.
    note(name, received, total, done) {
      const before = loads.get(name);
      if (!before || before.received !== received || before.done !== done) {
        lastProgressAt = performance.now();
      }
      loads.set(name, { received, total, done });
      show();
    },
    isDone: (name) => loads.get(name).done,
    // Every wait still open counted as in: the game runs.
    allDone() {
      for (const [name, file] of loads) {
        if (!file.done) {
          this.note(name, file.received, file.total, true);
        }
      }
    },
    setRetry(what) { retry = what; },
    // The game draws, or its start failed.
    end() {
      over = true;
      clearInterval(ticker);
      element.hidden = true;
    },
  };
}
