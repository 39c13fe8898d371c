// Replay files a player opens: chosen with a button, dropped anywhere on the page, or opened
// with the installed page (its manifest's file handler). The file is read here and handed to the
// game in its memory, a piece at a time, without a reload and without any storage in between, so
// that every file up to the program's limit opens. The run that is going ends first, as the
// player's own end does; a file that cannot be played is told, alone on the page.

export function makeReplays({ failure }) {
  let program = null;
  let limits = null;
  // The file read and not yet taken by the game, and reads under way.
  let pending = null;
  let reading = 0;

  // The run that is going ends first (it is no longer seen), then the page says why.
  const refuse = function (title, cause, advice) {
    if (program) {
      program.endRun();
    }
    failure.show({ title, cause, advice, actions: offers() });
  };
  const CANNOT = "Passage Racer cannot play this replay.";

  // What a page that cannot play a file offers: another file, or the game.
  const offers = function () {
    const play = document.createElement("button");
    play.type = "button";
    play.id = "failure-play";
    play.className = "control";
    play.textContent = "Play the game";
    play.addEventListener("click", function () {
      failure.hide();
      if (program) {
        program.playGame();
      } else {
        location.reload();
      }
    });
    return [...chooser("failure-open", "failure-file", "Open another replay\u2026"), play];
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
    if (program) {
      failure.hide();
      program.openReplay();
    }
  };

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
    const button = document.createElement("button");
    button.type = "button";
    button.id = buttonId;
    button.className = "control";
    button.textContent = label;
    button.addEventListener("click", () => choose.click());
    return [button, choose];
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
    // The program has started: a file read meanwhile plays first. True when one is coming.
    connect(calls, table) {
      program = calls;
      limits = table;
      if (pending !== null) {
        setTimeout(() => program.openReplay(), 0);
      }
      return pending !== null || reading > 0;
    },
    // The file handed over to the game, which reads it from here: {name, bytes}, or null.
    take() {
      const file = pending;
      pending = null;
      return file;
    },
  };
}
