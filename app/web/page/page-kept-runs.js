// The runs played on this page, kept in the browser's own storage as they are played (the game
// hands over each new piece of its recording about once a second, and at once when the page is
// hidden or closed), so that a reload, a closed tab, a crash or a replay opened mid-game leaves
// the run to be found again. The newest runs are kept within a budget; the run being played is
// never the one that goes.

// The budget, which the README states.
export const MOST_RUNS = 30;
export const MOST_BYTES = 128 * 1024 * 1024;

// How long a run went, as M:SS.
export function runLength(ms) {
  const s = Math.round(ms / 1000);
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, "0")}`;
}

// A replay file's name for a run started at `time`: its local date and time.
export function runFileName(time) {
  const t = new Date(time);
  const two = (n) => String(n).padStart(2, "0");
  return `passage-racer-${t.getFullYear()}${two(t.getMonth() + 1)}${two(t.getDate())}-` +
    `${two(t.getHours())}${two(t.getMinutes())}${two(t.getSeconds())}.rpl`;
}

export function makeKeptRuns({ store, observer }) {
  // The runs of this visit, by the game's number for them: their description as kept, and
  // their next piece.
  const live = new Map();
  // Writes go one after another, each run's pieces in order.
  let chain = Promise.resolve();
  let failure = null;
  let persistAsked = false;

  const prune = async function () {
    const runs = (await store.runs()).sort((a, b) => b.startedAt - a.startedAt);
    const playing = new Set([...live.values()].filter((e) => !e.run.ended).map((e) => e.run.id));
    let count = 0;
    let bytes = 0;
    for (const run of runs) {
      count++;
      bytes += run.size;
      if (!playing.has(run.id) && (count > MOST_RUNS || bytes > MOST_BYTES)) {
        await store.removeRun(run.id);
        count--;
        bytes -= run.size;
      }
    }
  };

  return {
    // Why the page cannot keep runs, once it has found out; null while it can.
    get failure() { return failure; },

    // The next piece of run `number`'s recording; `ended` once it is whole (or cut short for
    // good: `why`). Resolves with the run as kept, or null where it could not be kept.
    keep(number, bytes, ended, why) {
      let entry = live.get(number);
      if (!entry) {
        const startedAt = Date.now();
        entry = { run: { startedAt, name: runFileName(startedAt), ms: 0, size: 0, ended: false,
                         why: "" }, piece: 0 };
        live.set(number, entry);
      }
      const piece = entry.piece++;
      chain = chain.then(async function () {
        const run = entry.run;
        if (entry.broken) {
          // A piece was lost: what follows would not make a replay.
          return null;
        }
        run.size += bytes.length;
        run.ms = Date.now() - run.startedAt;
        run.ended = ended;
        run.why = why || "";
        if (run.id === undefined) {
          run.id = await store.addRun({ ...run }, bytes);
          await prune();
          if (!persistAsked && globalThis.navigator && navigator.storage &&
              navigator.storage.persist) {
            // Asked once: a browser that grants it evicts the runs only when the player says.
            persistAsked = true;
            navigator.storage.persist().catch(() => {});
          }
        } else {
          await store.appendPiece({ ...run }, piece, bytes);
        }
        observer.note("kept", { ...run });
        return { ...run };
      }).catch(function (error) {
        entry.broken = true;
        failure = error.message || String(error);
        observer.note("keptFailed", failure);
        return null;
      });
      return chain;
    },

    // The kept runs, newest first; [] where there are none or none can be kept.
    async list() {
      try {
        return (await store.runs()).sort((a, b) => b.startedAt - a.startedAt);
      } catch (error) {
        failure = error.message;
        return [];
      }
    },
    // A kept run's replay as a file.
    async file(run) {
      return new File([await store.recording(run.id)], run.name, { type: "text/plain" });
    },
    async remove(run) {
      await store.removeRun(run.id);
    },
    // Whether run `id` is one of this visit's, still being played.
    playing: (id) => [...live.values()].some((e) => e.run.id === id && !e.run.ended),
  };
}
