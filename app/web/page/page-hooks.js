// What the page's tests and figures read of the page: one observer that every part of the page
// tells what it does. The page installs it only when its address asks for it (index.html?hooks);
// otherwise every part tells `quiet`, and the page defines nothing a test could reach. The page
// the tests open is the shipped one.

export const quiet = Object.freeze({ note() {} });

// The observer for this visit: the tests' one where the address asks for it.
export function observerFor(address) {
  return new URLSearchParams(address.search).has("hooks") ? testObserver() : quiet;
}

// Defines `racerStart` (how the start goes) and `racer` (how the game runs) and keeps them up to
// date from what the page's parts note.
function testObserver() {
  const start = { stalled: null, update: "none" };
  globalThis.racerStart = start;
  let runtimeAt = null;
  let racer = null;
  const on = {
    stalled(name) { start.stalled = name; },
    update(state) { start.update = state; },
    runtime(at) { runtimeAt = at; },
    started({ game, canvas, context }) {
      racer = {
        canvas, context,
        frames: 0, changes: 0, lastChangeAt: null, keys: 0, lastKeyAt: null,
        polls: 0, mode: -1, paused: false, hidden: false, ended: false, watch: null,
        padShown: false, pads: 0, replaying: false, replayEnded: null,
        keysPanel: false, runs: 1, playAgainAt: null, newRunPictureAt: null,
        // When the run shown now first drew.
        runPictureAt: null,
        // A replay's status as the bar last showed it, and the seeks its timeline sent.
        viewer: null, barSeeks: 0, kept: {}, keptFailed: null,
        runtimeAt,
        // The game thread's polls now, also while the page draws nothing (hidden, say).
        livePolls: () => game.polls(),
        // Every key that has gone down to the game so far, queued or not.
        keysDown: () => game.keysDown(),
        // The module the page runs, whose marks tell the tests which build runs, and its
        // runtime's abort, as a fault inside the game would call it.
        wasmModule: game.module,
        abortRuntime: (why) => game.abort(why),
      };
      globalThis.racer = racer;
    },
    drawn(rgba) {
      if (racer.playAgainAt !== null && racer.newRunPictureAt === null) {
        racer.newRunPictureAt = performance.now();
      }
      racer.changes++;
      racer.lastChangeAt = performance.now();
      if (racer.runPictureAt === null) {
        racer.runPictureAt = racer.lastChangeAt;
      }
      // A pixel that a figure waits for: its first showing is timed.
      const watch = racer.watch;
      if (watch && watch.seenAt === null) {
        const at = watch.offset * 4;
        if (rgba[at] === watch.rgb[0] && rgba[at + 1] === watch.rgb[1] &&
            rgba[at + 2] === watch.rgb[2]) {
          watch.seenAt = racer.lastChangeAt;
        }
      }
    },
    tick({ polls, mode, paused }) {
      racer.frames++;
      racer.polls = polls;
      racer.mode = mode;
      racer.paused = paused;
    },
    key() {
      racer.keys++;
      racer.lastKeyAt = performance.now();
    },
    hidden(hidden) { racer.hidden = hidden; },
    padShown() { racer.padShown = true; },
    pads(count) { racer.pads = count; },
    keysPanel(open) { racer.keysPanel = open; },
    ended() { racer.ended = true; },
    playAgain() {
      racer.playAgainAt = performance.now();
      racer.newRunPictureAt = null;
    },
    runStarted() {
      racer.ended = false;
      racer.replaying = false;
      racer.replayEnded = null;
      racer.viewer = null;
      racer.runPictureAt = null;
      racer.runs++;
    },
    viewer(status) {
      racer.viewer = status;
      racer.replayEnded = status.ended ? (status.matched ? "matched" : "departed") : null;
    },
    replaying(on) { racer.replaying = on; },
    viewerAgain() { racer.replayEnded = null; },
    barSeek() { racer.barSeeks++; },
    // The runs kept so far this visit, by id, as last written, and why keeping failed.
    kept(run) { racer.kept[run.id] = run; },
    keptFailed(why) { racer.keptFailed = why; },
  };
  return {
    note(name, detail) {
      // Before the game has started only the start-up's notes have anywhere to go.
      if (racer !== null || name in start || name === "runtime" || name === "started") {
        on[name](detail);
      }
    },
  };
}
