// Replay files a player opens: chosen with a button, dropped anywhere on the page, opened with
// the installed page (its manifest's file handler), or a kept run to watch. The file is read
// here and handed to the game in its memory, a piece at a time, without a reload and without a
// size quota in between, so that every file up to the program's limit opens. The run that is
// going ends first, as the player's own end does (and is kept); a file that cannot be played is
// told, alone on the page. A file chosen before the game runs waits in the browser's storage
// too, so that a reload meanwhile (the page's own, or a Retry) keeps it.

import { makeButton } from "./page-controls.js";

// A file this large takes the game a moment to read: the page says so first.
const LARGE_BYTES = 1 << 20;
const CANNOT = "Passage Racer cannot play this replay.";

export function makeReplays({ failure, store, offerRuns, notice }) {
  let program = null;
  let limits = null;
  // The file read and not yet taken by the game, and reads under way.
  let pending = null;
  let reading = 0;
  // The program was told that a replay comes, and waits for it before it plays.
  let promised = false;

  // The run that is going ends first (it is no longer seen), then the page says why.
  const refuse = function (title, cause, advice) {
    promised = false;
    store.dropPending().catch(() => {});
    if (program) {
      program.endRun();
    }
    failure.show({ title, cause, advice, actions: offers() });
  };

  // The file goes to the game once it runs; a read that brought none lets a promised game play.
  const deliver = function () {
    if (!program) {
      return;
    }
    if (pending !== null) {
      promised = false;
      failure.hide();
      if (pending.bytes.length < LARGE_BYTES) {
        program.openReplay();
        return;
      }
      // The words are drawn before the game reads the file.
      notice.say(`Opening ${pending.name} (${Math.round(pending.bytes.length / 1e6)} MB)\u2026`);
      requestAnimationFrame(() => setTimeout(() => {
        if (pending !== null) {
          program.openReplay();
        }
      }, 0));
    } else if (promised && reading === 0) {
      promised = false;
      program.playGame();
    }
  };

  // What a page that cannot play a file offers: another file, or the game.
  const offers = function () {
    const play = makeButton("failure-play", "Play the game", function () {
      failure.hide();
      if (program) {
        program.playGame();
      } else {
        location.reload();
      }
    });
    return [...chooser("failure-open", "failure-file", "Open another replay\u2026"), play,
            offerRuns()];
  };

  const open = async function (file) {
    if (limits && file.size > limits.mostReplayBytes) {
      // Told at once, in one line, rather than found out by a browser that runs out of room.
      refuse(CANNOT, `${file.name}: the file is larger than the ${limits.mostReplayBytes >> 20} MiB a ` +
             `page plays (${file.size} bytes)`,
             "Check it with passage-racer --verify on a computer.");
      return;
    }
    reading++;
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (error) {
      refuse(CANNOT, `${file.name} could not be read: ${error.message}`, "Choose the file again.");
      return;
    } finally {
      reading--;
    }
    pending = { name: file.name, bytes };
    if (!program) {
      // Kept across a reload that may come before the game runs.
      store.keepPending(pending).catch(() => {});
    }
    deliver();
  };

  // A file chosen before a reload.
  reading++;
  store.pending().catch(() => undefined).then(function (kept) {
    reading--;
    if (kept && pending === null) {
      pending = kept;
    }
    deliver();
  });

  // A file chooser for replays, and the button that opens it.
  const chooser = function (buttonId, inputId, label) {
    const choose = document.createElement("input");
    choose.type = "file";
    choose.id = inputId;
    choose.accept = ".rpl,text/plain";
    choose.hidden = true;
    choose.addEventListener("change", function () {
      if (choose.files.length > 0) {
        open(choose.files[0]);
      }
    });
    return [makeButton(buttonId, label, () => choose.click()), choose];
  };

  // A replay file dropped anywhere on the page plays.
  document.addEventListener("dragover", function (event) {
    if (event.dataTransfer && [...event.dataTransfer.types].includes("Files")) {
      event.preventDefault();
      event.dataTransfer.dropEffect = "copy";
    }
  });
  document.addEventListener("drop", function (event) {
    const files = event.dataTransfer ? event.dataTransfer.files : null;
    if (files && files.length > 0) {
      event.preventDefault();
      open(files[0]);
    }
  });
  // A replay file opened with the installed page plays.
  if (globalThis.launchQueue && typeof launchQueue.setConsumer === "function") {
    launchQueue.setConsumer(function (params) {
      if (!params || !params.files || params.files.length === 0) {
        return;
      }
      reading++;
      Promise.resolve(params.files[0].getFile()).then(function (file) {
        reading--;
        open(file);
      }, function (error) {
        reading--;
        refuse(CANNOT, `The file could not be read: ${error.message}`, "Open the file again.");
      });
    });
  }

  return {
    chooser, open, refuse,
    // The program has started: a file read meanwhile plays first. True when one is coming,
    // and the program then waits for it.
    connect(calls, table) {
      program = calls;
      limits = table;
      promised = pending !== null || reading > 0;
      if (promised) {
        setTimeout(deliver, 0);
      }
      return promised;
    },
    // The file handed over to the game, which reads it from here: {name, bytes}, or null.
    take() {
      const file = pending;
      pending = null;
      store.dropPending().catch(() => {});
      return file;
    },
  };
}
