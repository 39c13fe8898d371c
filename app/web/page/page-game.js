// The page as the game's C++ side sees it (through platform/web/page-library.js): the object
// the page hands the module as `page`. It makes each part of the page once the game starts,
// hands each what it needs, and passes the game's calls on to the part they concern.

import { makeScreen, pixelRatio, deviceSize } from "./page-screen.js";
import { openPanel } from "./page-panel.js";
import { makeFullScreen } from "./page-full-screen.js";
import { listenToKeys, focusKeys } from "./page-keyboard.js";
import { makeTouchPad } from "./page-touch-pad.js";
import { readPads } from "./page-game-pads.js";
import { makeKeys } from "./page-keys.js";
import { makeReplayBar } from "./page-replay-bar.js";
import { makeEndedPage } from "./page-ended.js";
import { runLength } from "./page-kept-runs.js";

export function makeGamePage({ observer, failure, replays, keptRuns, runsButton, notice,
                               onFirstPicture, onPanels }) {
  let table = null;
  let parts = null;
  let guides = [[], []];
  let room = null;
  let game = null;
  let program = null;
  // The run that goes ends because the player opened a file: the page says that it is kept.
  let endingForFile = false;

  // While any panel of the page is open, the game holds.
  const panelsChanged = function () {
    if (game) {
      game.hold(openPanel() !== null);
    }
  };
  onPanels(panelsChanged);

  // A key or a touch of the pad went to the game.
  const noteKey = () => observer.note("key");

  const placeKeys = function () {
    const { screen, ended, bar, keys } = parts;
    keys.place(room, {
      running: screen.drawn && !ended.shown && !failure.shown,
      barShown: bar.shown,
    });
  };

  const start = function (gameSide, protocol) {
    game = gameSide;
    table = protocol;
    const canvas = document.getElementById("screen");
    const screen = makeScreen({ canvas, frame: table.frame, observer });
    observer.note("started", { game, canvas, context: screen.context });
    const pad = makeTouchPad({ touchKeys: table.touchKeys, keyShare: table.padKeyShare,
                               gapShare: table.padGapShare, game, observer, onKey: noteKey });
    const ended = makeEndedPage({ game, observer, chooser: replays.chooser, runsButton });
    // What the list of keys offers besides the keys: a replay to open, the kept runs, and
    // while a run goes, its end, asked first so that a stray tap costs nothing.
    const actions = function () {
      const offered = [
        { make: () => replays.chooser("keys-open", "keys-file", "Open a replay\u2026") },
        { make: () => runsButton("keys-runs") },
      ];
      if (!ended.shown) {
        offered.unshift({
          id: "keys-end", label: "End the game\u2026", act: () => game.end(),
          confirm: { question: "End this run? It stays kept on this browser, and yours to " +
                       "download.",
                     yes: "End the game" },
        });
      }
      return offered;
    };
    const keys = makeKeys({ observer, actions, onPanel: panelsChanged });
    keys.setGuide(...guides);
    const bar = makeReplayBar({
      bar: table.bar, game, observer, onKey: noteKey, openKeys: () => keys.setOpen(true),
      chooser: replays.chooser,
    });
    parts = { screen, pad, ended, keys, bar, fullScreen: makeFullScreen() };
    listenToKeys({ game, keyFlags: table.keyFlags, pageKeys: [keys.pageKey, focusKeys],
                   onKey: noteKey });
    // Nobody watching, nothing spent: a hidden page holds the game as Pause does. What it has
    // recorded so far is kept at once, before the browser may end the page.
    const visibility = function () {
      if (document.hidden && program) {
        program.keepNow();
      }
      game.visibility(document.hidden);
      observer.note("hidden", document.hidden);
    };
    document.addEventListener("visibilitychange", visibility);
    window.addEventListener("pagehide", () => program && program.keepNow());
    visibility();
    keys.setTouch(pad.shown);
    return pad.shown;
  };

  return {
    // The program's side, as it starts: true when a replay comes before any played run. A run
    // that a file opened ends is kept, and the page says so.
    program(calls, programTable) {
      const forFile = (call) => function () {
        endingForFile = true;
        try {
          call();
        } finally {
          endingForFile = false;
        }
      };
      program = calls;
      return replays.connect({ ...calls, openReplay: forFile(calls.openReplay),
                               endRun: forFile(calls.endRun) }, programTable);
    },
    // The next piece of a run's recording, to keep; once it has ended, the ended page says
    // where it is kept.
    keepRun(number, bytes, ended, why) {
      const told = endingForFile;
      keptRuns.keep(number, bytes, ended, why).then(function (run) {
        if (!ended) {
          return;
        }
        const where = run ? `This run (${runLength(run.ms)}) is kept on this browser: Kept ` +
          "runs lists it." : `This run could not be kept on this browser (${keptRuns.failure}): ` +
          "download it to keep it.";
        parts.ended.setKept(where);
        if (told) {
          notice.say(run ? `The run you were playing (${runLength(run.ms)}) is kept: Kept runs ` +
            "lists it." : where);
        }
      });
    },
    takeReplay: () => replays.take(),
    replayProblem: (title, cause, advice) => replays.refuse(title, cause, advice),
    keyGuide(keys, viewerKeys) {
      guides = [keys, viewerKeys];
      if (parts) {
        parts.keys.setGuide(keys, viewerKeys);
      }
    },
    start,
    padShown: () => parts.pad.shown,
    pixelRatio,
    deviceSize,

    // The picture, the pad and a replay's bar where the layout puts them; the page's other
    // words keep clear of the picture, with the bar under it, and of the pad.
    place(layout) {
      const { screen, pad, bar, keys } = parts;
      const ratio = layout.ratio;
      screen.place(layout.picture, ratio, layout.smoothed);
      pad.place(layout.cross, layout.keys, ratio, layout.padShown);
      bar.place(layout.bar, ratio);
      keys.setTouch(layout.padShown);
      // The room the pad leaves: a row below the picture, or a column each side.
      const picture = layout.picture;
      const barBox = layout.bar;
      const padRow = layout.padShown && layout.cross.y > 0;
      const shown = bar.shown && barBox.height > 0
        ? { x: Math.min(picture.x, barBox.x), y: picture.y,
            width: Math.max(picture.x + picture.width, barBox.x + barBox.width) -
              Math.min(picture.x, barBox.x),
            height: barBox.y + barBox.height - picture.y }
        : picture;
      room = {
        picture: { x: shown.x / ratio, y: shown.y / ratio, width: shown.width / ratio,
                   height: shown.height / ratio },
        top: 0,
        bottom: padRow ? layout.cross.y / ratio : document.documentElement.clientHeight,
        width: document.documentElement.clientWidth,
        padCell: pad.freeCorner(),
      };
      placeKeys();
    },

    readPads: (most) => readPads(table.pad, most, observer),

    draw(rgba) {
      if (parts.screen.draw(rgba)) {
        onFirstPicture();
        placeKeys();
      }
    },
    tick(polls, mode, paused) { observer.note("tick", { polls, mode, paused }); },
    fullScreen(on) { parts.fullScreen.want(on); },
    firstKey() { parts.keys.dismissLine(); },

    // The game has ended: the page says so, and offers what it can.
    ended(recording, why) {
      const { screen, pad, bar, keys, ended, fullScreen } = parts;
      keys.hide();
      screen.hide();
      pad.hide();
      bar.hide();
      ended.show(recording, why);
      placeKeys();
      fullScreen.want(false);
    },

    // A new run starts: the page shows the game again, from its start, as at the first.
    runStarted() {
      openPanel()?.hide();
      const { screen, ended } = parts;
      ended.hide();
      failure.hide();
      screen.restart();
      if (document.activeElement && document.activeElement !== document.body) {
        document.activeElement.blur();
      }
      observer.note("runStarted");
    },

    viewerBar(shown) {
      parts.bar.show(shown);
      observer.note("replaying", shown);
    },
    viewerStatus(status) { parts.bar.status(status); },
  };
}
