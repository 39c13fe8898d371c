// The list of kept runs: when each was played, how long, its size, and for each a way to watch
// it, download it, share it (where the browser shares files) and delete it. A panel like the
// list of keys, reached from it, from the ended page and from a failure.

import { makePanel } from "./page-panel.js";
import { makeButton } from "./page-controls.js";
import { runLength } from "./page-kept-runs.js";

const kilobytes = (bytes) => bytes < 1000 ? `${bytes} bytes` : `${Math.round(bytes / 1000)} KB`;

export function makeRunsPanel({ keptRuns, watch, onPanel, budget }) {
  const list = document.getElementById("runs-list");
  const note = document.getElementById("runs-note");
  const panel = makePanel({
    dialog: document.getElementById("runs-panel"),
    closeButton: document.getElementById("runs-close"),
    onChange: onPanel,
  });

  const control = function (label, what, act) {
    const button = makeButton(null, label, act);
    button.setAttribute("aria-label", `${label} ${what}`);
    return button;
  };
  const say = function (words) {
    note.textContent = words;
  };

  const fill = async function () {
    const runs = await keptRuns.list();
    list.textContent = "";
    if (keptRuns.failure) {
      say(`This browser keeps no runs for this page (${keptRuns.failure}). Download a run from ` +
          "the page shown once the game has ended to keep it.");
    } else {
      say(runs.length === 0 ? "No runs are kept yet."
        : `The newest ${budget.runs} runs are kept, up to ${budget.bytes >> 20} MiB in all.`);
    }
    for (const run of runs) {
      const when = new Date(run.startedAt).toLocaleString(undefined,
                                                          { dateStyle: "medium", timeStyle: "short" });
      const what = `the run of ${when}`;
      const item = document.createElement("li");
      const words = document.createElement("span");
      words.className = "run-words";
      const state = keptRuns.playing(run.id) ? ", being played" : run.ended ? "" : ", cut short";
      words.textContent = `${when} · ${runLength(run.ms)} · ${kilobytes(run.size)}${state}`;
      const actions = document.createElement("span");
      actions.className = "actions";
      actions.append(control("Watch", what, async function () {
        panel.hide();
        watch(await keptRuns.file(run));
      }));
      actions.append(control("Download", what, async function () {
        const link = document.createElement("a");
        link.href = URL.createObjectURL(await keptRuns.file(run));
        link.download = run.name;
        link.click();
        setTimeout(() => URL.revokeObjectURL(link.href), 60000);
      }));
      if (globalThis.navigator && typeof navigator.canShare === "function" &&
          typeof navigator.share === "function") {
        actions.append(control("Share", what, async function () {
          const file = await keptRuns.file(run);
          if (!navigator.canShare({ files: [file] })) {
            say("This browser cannot share this file: download it instead.");
            return;
          }
          navigator.share({ files: [file], title: "Passage Racer replay" }).catch(function (error) {
            if (error && error.name !== "AbortError") {
              say(`The replay could not be shared: ${error.message}. Download it instead.`);
            }
          });
        }));
      }
      if (!keptRuns.playing(run.id)) {
        actions.append(control("Delete", what, async function () {
          await keptRuns.remove(run);
          await fill();
          document.getElementById("runs-close").focus();
        }));
      }
      item.append(words, actions);
      list.append(item);
    }
  };

  return {
    get open() { return panel.open; },
    async show() {
      await fill();
      panel.show();
    },
    hide: () => panel.hide(),
  };
}
