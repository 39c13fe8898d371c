// The page once the game has ended: it says so, and offers Play again, the run's replay to
// download (with why it is not whole, if it is not) and, where the browser shares files, to
// share, and a replay file to open.

import { runFileName } from "./page-kept-runs.js";
import { makeButton } from "./page-controls.js";

export function makeEndedPage({ game, observer, chooser, runsButton }) {
  const element = document.getElementById("ended");
  const actions = document.getElementById("ended-actions");
  const note = document.getElementById("ended-note");
  const kept = document.getElementById("ended-kept");
  let link = null;

  const offer = function (file, why) {
    actions.textContent = "";
    note.hidden = true;
    const again = makeButton("play-again", "Play again", function () {
      if (again.disabled) {
        return;
      }
      again.disabled = true;
      observer.note("playAgain");
      game.playAgain();
    });
    actions.appendChild(again);
    if (file) {
      const download = document.createElement("a");
      download.id = "replay-download";
      download.className = "control";
      download.href = link = URL.createObjectURL(file);
      download.download = file.name;
      download.textContent = "Download this run's replay";
      actions.appendChild(download);
      if (globalThis.navigator && typeof navigator.canShare === "function" &&
          typeof navigator.share === "function" && navigator.canShare({ files: [file] })) {
        const share = makeButton("replay-share", "Share this run's replay\u2026", function () {
          navigator.share({ files: [file], title: "Passage Racer replay" }).catch(function (error) {
            if (error && error.name !== "AbortError") {
              note.textContent = `The replay could not be shared: ${error.message}. ` +
                "Download it instead.";
              note.hidden = false;
            }
          });
        });
        actions.appendChild(share);
      }
      if (why) {
        note.textContent = `The replay is cut short where the recording stopped: ${why}.`;
        note.hidden = false;
      }
    }
    actions.append(...chooser("replay-choose", "replay-file", "Open a replay\u2026"),
                   runsButton("ended-runs"));
  };

  return {
    get shown() { return !element.hidden; },
    // The recording's bytes (null for a replay watched) and why it is not whole, if it is not.
    show(recording, why) {
      if (link !== null) {
        URL.revokeObjectURL(link);
        link = null;
      }
      let file = null;
      if (recording) {
        // As text, which every browser that shares files takes; the name keeps its type.
        file = new File([recording], runFileName(Date.now()), { type: "text/plain" });
      }
      offer(file, why);
      kept.hidden = true;
      element.hidden = false;
      observer.note("ended");
      document.getElementById("play-again").focus();
    },
    hide() { element.hidden = true; },
    // Where the run is kept, once it is.
    setKept(words) {
      kept.textContent = words;
      kept.hidden = false;
    },
  };
}
