// The page's side of its service worker: the worker makes the page cross-origin isolated where
// the host sends no headers of its own (with one reload once it serves the page), keeps the
// page's files for play without a network, and hands over to a newer build that the host holds.
// The page reloads itself at most once in a row, so that no failure turns into a reload loop.

export const SERVICE_WORKER = "service-worker.js";

// Set in the session's storage just before the page reloads itself.
const RELOAD_MARK = "passage-racer-reloaded";

const seconds = (s) => new Promise((resolve) => setTimeout(resolve, s * 1000));

// Whether the page has just reloaded itself, and whether the session's storage can say so.
export function takeReloadMark() {
  try {
    const mark = sessionStorage.getItem(RELOAD_MARK);
    sessionStorage.removeItem(RELOAD_MARK);
    return { usable: true, reloaded: mark !== null };
  } catch (error) {
    return { usable: false, reloaded: false };
  }
}

// A reload asked for while the page still loads can be dropped by the browser: it is asked for
// once the page has loaded, and should it still not come, `notReloaded` says so.
export function reloadOnce(reason, notReloaded) {
  try {
    sessionStorage.setItem(RELOAD_MARK, reason);
  } catch (error) {
    return false;
  }
  const reload = function () {
    setTimeout(() => location.replace(location.href), 0);
    setTimeout(notReloaded, 5000);
  };
  if (document.readyState === "complete") {
    reload();
  } else {
    window.addEventListener("load", reload, { once: true });
  }
  return true;
}

// A worker's state once it is one of `states`.
function reaches(worker, states) {
  return new Promise(function (resolve) {
    const check = function () {
      if (states.includes(worker.state)) {
        worker.removeEventListener("statechange", check);
        resolve(worker.state);
      }
    };
    worker.addEventListener("statechange", check);
    check();
  });
}

// What the worker tells the page: why it could not keep the files, and, while the page waits
// for it to keep them, how far it is (then what it fetches is what the loading line counts).
export function listenToWorker(container, loading) {
  const installFailures = [];
  let counting = false;
  container.addEventListener("message", function (event) {
    if (event.data && event.data.kind === "install-failed") {
      installFailures.push(event.data.cause);
    } else if (event.data && event.data.kind === "progress" && counting) {
      for (const [name, file] of Object.entries(event.data.files)) {
        loading.note(name, file.received, file.total, file.done);
      }
    }
  });
  container.startMessages();
  return {
    countProgress() { counting = true; },
    async whyNotInstalled() {
      // The worker's message may come just after its end.
      for (let i = 0; i < 20 && installFailures.length === 0; i++) {
        await seconds(0.05);
      }
      return installFailures.length ? installFailures[installFailures.length - 1]
        : "The page's service worker could not keep the page's files.";
    },
  };
}

// The newest worker of the registration, made active: one still installing is waited for, one
// waiting behind an older build is told to take over. An older active worker stands in for a
// newer one that could not keep the files; null when there is none.
export async function newestActive(registration, worker) {
  const newer = registration.installing || registration.waiting;
  if (newer) {
    const state = await reaches(newer, ["installed", "activated", "redundant"]);
    if (state === "installed") {
      newer.postMessage({ kind: "take-over" });
    }
    if (state !== "redundant" &&
        await reaches(newer, ["activated", "redundant"]) === "activated") {
      return newer;
    }
    console.warn("A build of the page could not be kept: " + await worker.whyNotInstalled());
  }
  const active = registration.active;
  return active && await reaches(active, ["activated", "redundant"]) === "activated"
    ? active : null;
}

// On a visit that the service worker serves, beside the kept build's game: a newer build on
// the host is kept for the next visit, once the game runs (its files come from the kept build,
// whole). A player who has not started yet gets it at once, with one reload. A host slow or
// gone holds up nothing.
export async function takeNewerBuild({ container, worker, reloaded, settled, playerStarted,
                                       observer, notReloaded }) {
  const registration = await container.getRegistration();
  if (!registration) {
    return;
  }
  const said = (update) => observer.note("update", update);
  said("checking");
  try {
    await registration.update();
  } catch (error) {
    said("host unreachable");
    return;
  }
  if (!registration.installing && !registration.waiting) {
    said("none");
    return;
  }
  await settled;
  const before = container.controller;
  const active = await newestActive(registration, worker);
  if (active === null || active === before) {
    said("kept");
    return;
  }
  said("taken");
  if (!reloaded && !playerStarted()) {
    reloadOnce("new build", notReloaded);
  }
}
