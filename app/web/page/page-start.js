// The page's start: makes the page cross-origin isolated, which the game's thread needs
// (through the page's service worker where the host sends no headers of its own), hands over
// to a newer build that the host holds, loads the game, and turns every way the start can fail
// into one line on the page that names the cause. Every part of the page is made here and
// handed what it needs.

import { observerFor } from "./page-hooks.js";
import { makeLoading } from "./page-loading.js";
import { makeFailure } from "./page-failure.js";
import { makeReplays } from "./page-replays.js";
import { makeGamePage } from "./page-game.js";
import { openStore } from "./page-store.js";
import { makeKeptRuns, MOST_RUNS, MOST_BYTES } from "./page-kept-runs.js";
import { makeRunsPanel } from "./page-runs-panel.js";
import { makeNotice } from "./page-notice.js";
import { makeButton } from "./page-controls.js";
import {
  SERVICE_WORKER, takeReloadMark, reloadOnce, listenToWorker, newestActive, takeNewerBuild,
} from "./page-service-worker.js";

const SCRIPT = "passage-racer.js";
const MODULE = "passage-racer.wasm";
const HEADERS = "Cross-Origin-Opener-Policy: same-origin and " +
  "Cross-Origin-Embedder-Policy: require-corp";

// The page's own script ran: the loader's line tells a page whose script did not.
document.documentElement.dataset.page = "started";

const observer = observerFor(location);
const loading = makeLoading({ observer });
const failure = makeFailure();
const store = openStore();
const keptRuns = makeKeptRuns({ store, observer });
// The kept runs' list holds the game while it is open, as the list of keys does: the game's
// page says how, once it runs.
let panelsChanged = () => {};
let replays = null;
const runsPanel = makeRunsPanel({
  keptRuns, watch: (file) => replays.open(file), onPanel: () => panelsChanged(),
  budget: { runs: MOST_RUNS, bytes: MOST_BYTES },
});
// A button that opens the list of kept runs.
const runsButton = (id) => makeButton(id, "Kept runs\u2026", () => runsPanel.show());
const notice = makeNotice();
replays = makeReplays({ failure, store, notice, offerRuns: () => runsButton("failure-runs") });
// The scripts that the game's threads were started from: the thread's own script where the
// toolchain makes one, otherwise the main script again.
const threadScripts = [];

let failing = false;
let running = false;
// Settled once the game runs or its start has failed.
let settle;
const settled = new Promise((resolve) => { settle = resolve; });
// Whether the player has done anything yet: a new build may take over at once until then.
let playerStarted = false;
for (const kind of ["keydown", "pointerdown", "gamepadconnected", "drop"]) {
  window.addEventListener(kind, () => { playerStarted = true; }, true);
}

// Failures -------------------------------------------------------------------------------------

// Shows the first failure only; `cause` may be a promise of its text.
async function fail(title, cause, advice) {
  if (failing) {
    return;
  }
  failing = true;
  settle();
  const text = await cause;
  loading.end();
  failure.show({ title, cause: text, advice });
}

function cannotStart(cause, advice) {
  return fail("Passage Racer cannot start here.", cause, advice);
}

// Before the first picture the start failed; after it, the running game stopped.
function failed(cause) {
  if (running) {
    return fail("Passage Racer has stopped.", cause, "Reload the page (F5) to start it again.");
  }
  return cannotStart(cause, "Reload the page (F5). If this comes back, the page's folder on " +
                     "the host needs to be replaced by a complete build.");
}

const never = () => new Promise(function () {});

// What is wrong with a file as the host (or the service worker) answered it, or null.
function problemWith(name, response) {
  if (!response.ok) {
    return `${name} is missing: the host answered ` +
           `${`${response.status} ${response.statusText}`.trim()}.`;
  }
  const type = (response.headers.get("Content-Type") || "").split(";")[0].trim();
  if (name.endsWith(".js") && !/javascript|ecmascript/i.test(type)) {
    return `${name} came as ${type || "no type"}, not as JavaScript: the host must send ` +
           ".js files as text/javascript.";
  }
  return null;
}

const unreachable = (name, error) => `${name} could not be fetched (${error.message}): the ` +
  "network or the host is unreachable.";

// What is wrong with one of the game's files as the host (or the service worker) serves it, or
// null when nothing is.
async function diagnose(name) {
  let response;
  try {
    response = await fetch(name, { cache: "no-store" });
  } catch (error) {
    return unreachable(name, error);
  }
  return problemWith(name, response);
}

async function firstProblem(names, otherwise) {
  for (const name of names) {
    const problem = await diagnose(name);
    if (problem) {
      return problem;
    }
  }
  return otherwise;
}

// The main script runs from the bytes the page read, under an address of its own.
let scriptAddress = null;
const ourFile = (url) => url && url === scriptAddress ||
  [SCRIPT, ...threadScripts].some((name) => String(url || "").endsWith(name));
const isTrap = (error) => typeof WebAssembly === "object" &&
  error instanceof WebAssembly.RuntimeError;

// An error thrown by the game's scripts, or a trap of the module.
window.addEventListener("error", function (event) {
  const error = event.error;
  if (!ourFile(event.filename) && !isTrap(error)) {
    return;
  }
  const what = error && error.message ? `${error.name}: ${error.message}` : event.message;
  if (!running && event.filename && event.filename === scriptAddress &&
      error instanceof SyntaxError) {
    failed(`${SCRIPT} is damaged: ${what} (line ${event.lineno}).`);
  } else {
    failed(`The game's code failed: ${what}.`);
  }
});
window.addEventListener("unhandledrejection", function (event) {
  if (isTrap(event.reason)) {
    failed(`The game's code failed: ${event.reason.message}.`);
  }
});

// The game's thread runs in a worker: its script failing to load, or an error inside it, shows
// as an error event on the worker.
function watchWorkers() {
  const PageWorker = globalThis.Worker;
  globalThis.Worker = class extends PageWorker {
    constructor(url, options) {
      super(url, options);
      // A thread started from the main script itself runs it from the page's own copy.
      const name = String(url).startsWith("blob:") ? SCRIPT
        : String(url).split("/").pop().split("?")[0];
      if (!threadScripts.includes(name)) {
        threadScripts.push(name);
      }
      // A thread's script of its own comes from the host, and the thread says nothing before
      // it has come: until then it is awaited.
      if (!String(url).startsWith("blob:")) {
        loading.note(name, 0, 0, false);
        this.addEventListener("message", function () {
          if (!loading.isDone(name)) {
            loading.note(name, 0, 0, true);
          }
        });
      }
      this.addEventListener("error", function (event) {
        if (event.message) {
          // A script that the thread could not take names its cause best.
          failed(firstProblem([SCRIPT, name], `The game's thread failed: ${event.message}.`));
        } else {
          failed(firstProblem([name], `${name} could not be started as a worker.`));
        }
      });
    }
  };
}

// The game --------------------------------------------------------------------------------------

// A file of the game, its bytes counted on the loading line as they come. A file that cannot be
// had is told on the page, and the promise then never settles.
async function fetchCounted(name) {
  loading.note(name, 0, null, false);
  let response;
  try {
    response = await fetch(name);
  } catch (error) {
    failed(unreachable(name, error));
    return never();
  }
  const problem = problemWith(name, response);
  if (problem) {
    failed(problem);
    return never();
  }
  const length = Number(response.headers.get("Content-Length"));
  // A packed body's length says nothing of the bytes that come out of it.
  const total = response.headers.get("Content-Encoding") || !(length > 0) ? null : length;
  const reader = response.body.getReader();
  const parts = [];
  let received = 0;
  for (;;) {
    let part;
    try {
      part = await reader.read();
    } catch (error) {
      failed(`${name} was cut off (${error.message}): the network or the host broke off.`);
      return never();
    }
    if (part.done) {
      break;
    }
    parts.push(part.value);
    received += part.value.length;
    loading.note(name, received, total, false);
  }
  const bytes = new Uint8Array(received);
  let at = 0;
  for (const part of parts) {
    bytes.set(part, at);
    at += part.length;
  }
  loading.note(name, received, received, true);
  return bytes;
}

function loadGame() {
  if (!crossOriginIsolated) {
    cannotStart("The page is not cross-origin isolated although its service worker sends the " +
                `headers ${HEADERS}: this browser does not honour them, and the game's thread ` +
                "needs them.",
                "Open the page in a current Chromium or Firefox, or serve it from a host that " +
                "sends those headers.");
    return;
  }
  if (typeof SharedArrayBuffer !== "function") {
    cannotStart("This browser gives even an isolated page no shared memory " +
                "(SharedArrayBuffer), which the game's thread needs.",
                "Open the page in a browser with WebAssembly threads, such as a current " +
                "Chromium or Firefox.");
    return;
  }
  watchWorkers();
  // Both at once, each counted on the loading line.
  const scriptBytes = fetchCounted(SCRIPT);
  const moduleBytes = fetchCounted(MODULE);
  const settings = {
    canvas: document.getElementById("screen"),
    // The page as the game's side sees it.
    page: makeGamePage({
      observer, failure, replays, keptRuns, runsButton, notice,
      onFirstPicture: () => loading.end(),
      onPanels: (changed) => { panelsChanged = changed; },
    }),
    // The module from the bytes the page read.
    instantiateWasm(imports, receiveInstance) {
      moduleBytes.then((bytes) => WebAssembly.instantiate(bytes, imports)).then(
        (result) => receiveInstance(result.instance, result.module),
        (error) => settings.onAbort(`${error.name}: ${error.message}`));
      return {};
    },
    onRuntimeInitialized() {
      running = true;
      observer.note("runtime", performance.now());
      settle();
      loading.allDone();
    },
    // The runtime's own end: a file it could not load or compile, or an abort while it runs.
    onAbort(what) {
      const text = String(what);
      if (running) {
        failed(`The game's runtime aborted: ${text}.`);
      } else if (/CompileError|LinkError/.test(text)) {
        failed(`${MODULE} is damaged: ${text}.`);
      } else {
        failed(firstProblem([MODULE, SCRIPT, ...threadScripts],
                            `The game's runtime aborted: ${text}.`));
      }
    },
  };
  const script = document.createElement("script");
  script.onerror = function () {
    failed(firstProblem([SCRIPT], `${SCRIPT} could not be loaded.`));
  };
  // The script defines createPassageRacer, which makes the game; a script that ran but defined
  // nothing is not the game's.
  script.onload = function () {
    if (typeof createPassageRacer !== "function") {
      failed(firstProblem([SCRIPT], `${SCRIPT} is damaged: it does not define the game.`));
      return;
    }
    createPassageRacer(settings).catch(function (error) {
      settings.onAbort(error && error.message ? error.message : error);
    });
  };
  scriptBytes.then(function (bytes) {
    const blob = new Blob([bytes], { type: "text/javascript" });
    // The game's thread runs the main script too: from these bytes, not again from the host.
    settings.mainScriptUrlOrBlob = blob;
    scriptAddress = URL.createObjectURL(blob);
    script.src = scriptAddress;
    document.body.appendChild(script);
  });
}

// Isolation, offline files, new builds ------------------------------------------------------

const notReloaded = () => cannotStart("The page did not reload itself to start the game.",
                                      "Reload the page (F5).");

async function start() {
  if (typeof WebAssembly !== "object") {
    cannotStart("This browser runs no WebAssembly (it may be turned off), and the game is a " +
                "WebAssembly module.",
                "Turn WebAssembly on, or open the page in a browser that has it.");
    return;
  }
  const mark = takeReloadMark();
  const container = navigator.serviceWorker;
  if (!container) {
    if (crossOriginIsolated) {
      loadGame();
    } else {
      cannotStart("This browser gives the page no service worker, which would make up for the " +
                  `headers ${HEADERS} that the host does not send.`,
                  "Open the page over HTTPS (or from this machine), allow service workers, or " +
                  "serve it from a host that sends those headers.");
    }
    return;
  }
  const worker = listenToWorker(container, loading);
  if (container.controller) {
    loadGame();
    takeNewerBuild({ container, worker, reloaded: mark.reloaded, settled,
                     playerStarted: () => playerStarted, observer, notReloaded });
    return;
  }
  if (crossOriginIsolated) {
    // The host sends the headers: the game starts at once, and once it runs the worker keeps
    // the files for the next visit (not sooner: a slow link has enough to carry).
    loadGame();
    await settled;
    container.register(SERVICE_WORKER, { updateViaCache: "none" }).catch(function (error) {
      console.warn(`The page will not work offline: ${error.message}`);
    });
    return;
  }
  // A host without the headers: once the worker keeps the files, the page reloads once, and
  // the worker serves it with the headers. The loading line counts what it fetches.
  worker.countProgress();
  loading.note(SERVICE_WORKER, 0, 0, false);
  let registration;
  try {
    registration = await container.register(SERVICE_WORKER, { updateViaCache: "none" });
    loading.note(SERVICE_WORKER, 0, 0, true);
    // Retry asks the worker to fetch again whatever has not come.
    loading.setRetry(function () {
      const installing = registration.installing;
      if (installing) {
        installing.postMessage({ kind: "retry" });
      } else {
        location.reload();
      }
    });
    if (registration.installing) {
      registration.installing.postMessage({ kind: "report" });
    }
  } catch (error) {
    cannotStart(`Its service worker, which would make up for the headers ${HEADERS} that the ` +
                `host does not send, did not start: ${error.message}`,
                "Serve the whole page folder, or serve it from a host that sends those headers.");
    return;
  }
  if (await newestActive(registration, worker) === null) {
    cannotStart(await worker.whyNotInstalled(), "Reload the page (F5). If this comes back, the " +
                "page's folder on the host needs to be replaced by a complete build.");
    return;
  }
  if (mark.reloaded || !reloadOnce("isolation", notReloaded)) {
    cannotStart("The page's service worker is in place but does not serve this page, and the " +
                `host does not send the headers ${HEADERS}.`,
                mark.usable ? "Reload the page (F5); if this comes back, this browser keeps " +
                "service workers from the page (a private window may)."
                  : "Allow this site to store data, and reload the page (F5).");
  }
}

start().catch(function (error) {
  cannotStart(`The page's start-up failed: ${error.message}.`, "Reload the page (F5).");
});
