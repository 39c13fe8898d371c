#!/usr/bin/env python3
"""The page's figures, measured in headless Chromium beside the desktop build's idle polls.

    web_figures.py PAGE_FOLDER RACER_BENCH WEB_EXPECTED_FRAMES

Prints the sizes of the page's files (and gzipped) and of what the service worker keeps, the
time from opening the page to its first words and its first picture on a first visit (from a
host that sends the isolation headers, and from one that does not, on a normal and on a slow
link) and on a repeat visit served from the kept files (with the host fast, slow and gone),
what the page says while the host holds each of its files open and after how long, key press and touch to the shown move, the processor time
of the browser while the race idles visible and hidden, the presentation rate while the race
idles, and the time of 20000 idle polls in the page beside the desktop's (Google
Benchmark's BM_IdlePollsToForcedRedraw), measured before and after the page so that both see
the same machine.
"""

import gzip
import json
import os
import random
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from devtools import IsolatingHost, Page, StaticHost  # noqa: E402

FIRST_VISITS = 5
REPEAT_VISITS = 7
# A slow link as a player on a poor mobile network has it, and a host slow to answer.
SLOW_LINK = {"offline": False, "latency": 400, "downloadThroughput": 50000,
             "uploadThroughput": 50000}
SLOW_HOST_S = 6.0
# Records, in the tab's sessionStorage, when the first document of a visit first painted and first
# showed words, before any reload the visit makes.
FIRST_PAINTS = """
new PerformanceObserver((list) => {
  for (const entry of list.getEntries()) {
    const key = 'figures-' + entry.name;
    if (sessionStorage.getItem(key) === null) {
      sessionStorage.setItem(key, String(performance.timeOrigin + entry.startTime));
    }
  }
}).observe({type: 'paint', buffered: true});
"""
PRESSES = 60
IDLE_WINDOWS = 4
IDLE_WINDOW_S = 3.0
HIDDEN_WINDOWS = 3
HIDDEN_WINDOW_S = 20.0


def spread(values, unit):
    values = sorted(values)
    p95 = values[min(len(values) - 1, int(round(0.95 * (len(values) - 1))))]
    return (f"median {statistics.median(values):.1f} {unit}, p95 {p95:.1f}, "
            f"min {values[0]:.1f}, max {values[-1]:.1f} (n={len(values)})")


def sizes(folder):
    print("Page files (bytes, gzip -9):")
    total = total_gz = 0
    for name in sorted(os.listdir(folder)):
        data = open(os.path.join(folder, name), "rb").read()
        packed = len(gzip.compress(data, 9))
        total += len(data)
        total_gz += packed
        print(f"  {name:28} {len(data):8} {packed:8}")
    print(f"  {'total':28} {total:8} {total_gz:8}")


def desktop_idle(bench):
    out = subprocess.run(
        [bench, "--benchmark_filter=IdlePolls", "--benchmark_repetitions=5",
         "--benchmark_format=json"], check=True, capture_output=True, text=True).stdout
    runs = json.loads(out)["benchmarks"]
    return [r["real_time"] for r in runs if r.get("run_type") == "iteration"]


def visit_times(page, timeout=20.0):
    """Opening the page to the module running and to the first picture, in ms, of the visit
    just made (a reload that it needed included)."""
    page.wait_until_running(timeout=timeout)
    at = page.evaluate("[performance.timeOrigin + racer.runtimeAt,"
                       " performance.timeOrigin + racer.lastChangeAt, racer.changes]")
    if at[2] != 1:
        raise RuntimeError("the first picture was not the only one when read")
    return at[0] - page.opened_at_ms, at[1] - page.opened_at_ms, len(page.navigations)


def first_words(page):
    """Opening the page to its first paint and to its first words (the loading line), in ms."""
    at = page.wait_for("(() => { const p = sessionStorage.getItem('figures-first-paint'),"
                       " w = sessionStorage.getItem('figures-first-contentful-paint');"
                       " return p && w && [Number(p), Number(w)]; })()", "the first words")
    return at[0] - page.opened_at_ms, at[1] - page.opened_at_ms


def first_visits(folder, make_host, link=None):
    """Each visit in a fresh browser profile: nothing kept, the service worker new."""
    runtime, picture, reloads, paint, words = [], [], [], [], []
    calls = [("Network.enable", {}), ("Network.emulateNetworkConditions", link)] if link else []
    for _ in range(FIRST_VISITS):
        with Page(None, 1280, 800, host=make_host(folder), before_load=[FIRST_PAINTS],
                  calls=calls) as page:
            r, p, n = visit_times(page, timeout=60)
            f, w = first_words(page)
        runtime.append(r)
        picture.append(p)
        reloads.append(n - 1)
        paint.append(f)
        words.append(w)
    return runtime, picture, reloads, paint, words


def kept(page):
    """Files and bytes in the service worker's caches, and the origin's whole storage use."""
    return page.evaluate(
        "(async () => { let files = 0, bytes = 0; for (const key of await caches.keys()) {"
        " const cache = await caches.open(key); for (const request of await cache.keys()) {"
        " files++; bytes += (await (await cache.match(request)).arrayBuffer()).byteLength; } }"
        " return [files, bytes, (await navigator.storage.estimate()).usage]; })()")


def repeat_visits(folder):
    """Visits after the first, at random moments, served from the kept files (the page asks the
    host for a newer build beside the game): with the host fast, with it answering everything
    SLOW_HOST_S late, and with it gone. The first of them is the first return visit."""
    host = StaticHost(folder, isolating=True)
    with Page(None, 1280, 800, host=host) as page:
        page.wait_until_running()
        want = len([n for n in os.listdir(folder) if n != "service-worker.js"])
        page.wait_for(f"(async () => {{ const r = await navigator.serviceWorker.getRegistration();"
                      f" return r && r.active && r.active.state === 'activated' &&"
                      f" (await (await caches.open((await caches.keys())[0] || 'none')).keys())"
                      f".length === {want}; }})()", "the service worker keeping the files")
        storage = kept(page)
        times = {}
        for online in ("fast", "slow", "gone"):
            if online == "slow":
                host.delay = SLOW_HOST_S
            if online == "gone":
                host.stop()
            runtime, picture = [], []
            for _ in range(REPEAT_VISITS):
                time.sleep(random.uniform(0, 1))
                page.navigate()
                r, p, _ = visit_times(page)
                runtime.append(r)
                picture.append(p)
            times[online] = (runtime, picture)
        served = page.evaluate("!!navigator.serviceWorker.controller")
    return storage, times, served


# A file held open by the host, and which host: one that sends the isolation headers (the page
# fetches the game itself) or one that sends none (the service worker fetches it on a first
# visit); the number of bytes that go out before the hold (None: not even the headers).
STALLED = [
    ("passage-racer.js", True, None),
    ("passage-racer.wasm", True, 50000),
    ("passage-racer.worker.js", True, None),
    ("service-worker.js", False, None),
    ("passage-racer.wasm", False, None),
]


def stalled_files(folder):
    """What the page says while the host holds each file open, and after how long; then how
    long after the file comes the game shows its first picture."""
    told = []
    for name, isolating, first in STALLED:
        if not os.path.exists(os.path.join(folder, name)):
            continue
        host = StaticHost(folder, isolating=isolating, held={name: first})
        with Page(None, 1280, 800, host=host) as page:
            page.wait_for(f"globalThis.racerStart && racerStart.stalled === {name!r}",
                          f"{name} told as stalled", timeout=30)
            after = time.monotonic() - page.opened_at
            said = page.evaluate("document.getElementById('loading-line').textContent")
            host.release()
            released = time.monotonic()
            page.wait_until_running(timeout=30)
            started = time.monotonic() - released
        how = (f"held by a host sending {'the' if isolating else 'no'} isolation headers"
               f"{'' if first is None else f', after {first} bytes'}")
        told.append((name, how, after, said, started))
    return told


def watched_pixel(tool, x, y):
    """A pixel that the car shows at (x + 1, y) but not at (x, y), preferring a colour that
    no wall can have (walls use indices 0..46)."""
    def frame(at):
        out = subprocess.run([tool, "car", "1", str(at), str(y)], check=True,
                             capture_output=True, text=True).stdout
        data = json.loads(out)
        return bytes.fromhex(data["frame"]), data["palette"]

    before, palette = frame(x)
    after, _ = frame(x + 1)
    candidates = [i for i in range(len(after)) if after[i] and not before[i]]
    candidates.sort(key=lambda i: after[i] <= 46)
    i = candidates[0]
    rgb = palette[after[i]]
    return i, [rgb >> 16, (rgb >> 8) & 255, rgb & 255]


def presses_to_moves(page, tool, press, what):
    """Starts the race with press(" "), then times PRESSES presses of "6" made with `press`, each
    from the input in the page to the canvas showing the car one pixel on."""
    press(" ")
    changes = page.evaluate("racer.changes")
    page.wait_for(f"racer.changes > {changes} + 30", "the race after the countdown", timeout=15)
    latencies = []
    rng = random.Random()
    for n in range(PRESSES):
        offset, rgb = watched_pixel(tool, 10 + n, 80)
        page.evaluate(f"racer.watch = {{offset: {offset}, rgb: {rgb}, seenAt: null}}")
        time.sleep(rng.uniform(0.05, 0.25))
        keys = page.evaluate("racer.keys")
        press("6")
        seen = page.wait_for("racer.watch.seenAt", "the move on the canvas", timeout=5)
        input_at = page.wait_for(f"racer.keys > {keys} && racer.lastKeyAt", what)
        latencies.append(seen - input_at)
    page.evaluate("racer.watch = null")
    return latencies


def key_to_move(page, tool):
    return presses_to_moves(page, tool, page.press, "the key")


def touch_to_move(folder, tool):
    """The same as key_to_move, with a finger on the touch pad of a touch device."""
    with Page(folder, 800, 400) as page:
        page.call("Emulation.setDeviceMetricsOverride", width=800, height=400,
                  deviceScaleFactor=2, mobile=True)
        page.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
        page.navigate()
        page.wait_until_running()
        page.wait_for("racer.padShown && racer.mode === 2", "the touch pad")
        # The middle of the pad's button for each key pressed.
        box = {key: page.evaluate(
            f"(() => {{ const r = document.querySelector('.pad button[aria-label=\"{name}\"]')"
            ".getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()")
            for key, name in ((" ", "Space"), ("6", "6"))}

        def tap(key):
            x, y = box[key]
            page.call("Input.dispatchTouchEvent", type="touchStart",
                      touchPoints=[{"x": x, "y": y, "id": 1}])
            page.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

        return presses_to_moves(page, tool, tap, "the touch")


def browser_cpu_seconds(page):
    """Processor time so far of the browser's processes: the page's own renderer (the one that
    runs the game's thread, a dedicated worker), all renderers, and all processes together."""
    own = renderers = total = 0.0
    tick = os.sysconf("SC_CLK_TCK")
    pids = [page.browser.pid]
    seen = set()
    while pids:
        pid = pids.pop()
        if pid in seen:
            continue
        seen.add(pid)
        try:
            with open(f"/proc/{pid}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                renderer = b"--type=renderer" in cmdline.read()
            with open(f"/proc/{pid}/task/{pid}/children") as children:
                pids.extend(int(c) for c in children.read().split())
            names = []
            for task in os.listdir(f"/proc/{pid}/task"):
                with open(f"/proc/{pid}/task/{task}/comm") as comm:
                    names.append(comm.read().strip())
        except OSError:
            continue
        seconds = (int(fields[11]) + int(fields[12])) / tick
        total += seconds
        if renderer:
            renderers += seconds
            if "DedicatedWorker" in names:
                own += seconds
    return own, renderers, total


def hidden_cpu(page):
    """Per window of HIDDEN_WINDOW_S seconds with the page hidden (its window minimised): the
    share of one core that the page's renderer, all renderers and the whole browser used."""
    window = page.call("Browser.getWindowForTarget")["windowId"]
    page.call("Browser.setWindowBounds", windowId=window, bounds={"windowState": "minimized"})
    page.wait_for("document.hidden", "the page hidden")
    windows = []
    for _ in range(HIDDEN_WINDOWS):
        time.sleep(random.uniform(0, 1))
        start = time.monotonic(), browser_cpu_seconds(page)
        time.sleep(HIDDEN_WINDOW_S)
        end = time.monotonic(), browser_cpu_seconds(page)
        elapsed = end[0] - start[0]
        windows.append([100 * (b - a) / elapsed for a, b in zip(start[1], end[1])])
    page.call("Browser.setWindowBounds", windowId=window, bounds={"windowState": "normal"})
    page.wait_for("!document.hidden", "the page shown again")
    return windows


def idle_race(page):
    windows = []
    for _ in range(IDLE_WINDOWS):
        start = page.evaluate("[performance.now(), racer.frames, racer.polls, racer.changes]")
        time.sleep(IDLE_WINDOW_S + random.uniform(0, 0.5))
        end = page.evaluate("[performance.now(), racer.frames, racer.polls, racer.changes]")
        seconds = (end[0] - start[0]) / 1000
        windows.append({
            "fps": (end[1] - start[1]) / seconds,
            "redraws": (end[3] - start[3]) / seconds,
            "ms20000": 20000 * (end[0] - start[0]) / max(1, end[2] - start[2]),
        })
    return windows


def main():
    folder, bench, tool = sys.argv[1:4]
    sizes(folder)
    desktop_before = desktop_idle(bench)
    isolating = first_visits(folder, IsolatingHost)
    plain = first_visits(folder, StaticHost)
    slow_isolating = first_visits(folder, IsolatingHost, SLOW_LINK)
    slow_plain = first_visits(folder, StaticHost, SLOW_LINK)
    storage, repeats, served = repeat_visits(folder)
    stalls = stalled_files(folder)
    with Page(folder, 1280, 800) as page:
        page.wait_until_running()
        latencies = key_to_move(page, tool)
        idle = idle_race(page)
        # The same race, visible and idle, then hidden.
        visible_cpu = []
        for _ in range(HIDDEN_WINDOWS):
            start = time.monotonic(), browser_cpu_seconds(page)
            time.sleep(HIDDEN_WINDOW_S / 4)
            end = time.monotonic(), browser_cpu_seconds(page)
            visible_cpu.append(100 * (end[1][0] - start[1][0]) / (end[0] - start[0]))
        hidden = hidden_cpu(page)
        # The same with the game thread held: what the page draws on this machine at the moment
        # with no game beside it.
        page.press("Pause")
        page.wait_for("racer.paused", "the pause")
        held = idle_race(page)
    touches = touch_to_move(folder, tool)
    desktop_after = desktop_idle(bench)

    print(f"\nWhat the service worker keeps: {storage[0]} files, {storage[1]} bytes"
          f" (the origin's storage in use: {storage[2]} bytes)")
    print("\nOpening the page to its first picture (the game's start-up waits for the next"
          " calendar second, 0..1 s, in every figure):")
    slow = (f"a slow link ({SLOW_LINK['latency']} ms,"
            f" {SLOW_LINK['downloadThroughput'] // 1000} KB/s, the browser's emulation)")
    for what, (runtime, picture, reloads, paint, words) in (
            (f"first visit, host sending the isolation headers ({FIRST_VISITS} fresh profiles)",
             isolating),
            (f"first visit, host sending no headers ({FIRST_VISITS} fresh profiles)", plain),
            (f"first visit over {slow}, host sending the isolation headers", slow_isolating),
            (f"first visit over {slow}, host sending no headers (the emulation slows the page's"
             " own requests, not those of its service worker, which fetches the game here)",
             slow_plain)):
        print(f"  {what}, reloads {sorted(set(reloads))}:")
        print("    first paint:    " + spread(paint, "ms"))
        print("    first words:    " + spread(words, "ms"))
        print("    module running: " + spread(runtime, "ms"))
        print("    first picture:  " + spread(picture, "ms"))
    for online, what in (("fast", "host fast"),
                         ("slow", f"host answering {SLOW_HOST_S:.0f} s late"),
                         ("gone", "host gone")):
        runtime, picture = repeats[online]
        print(f"  repeat visit from the kept files, {what} ({REPEAT_VISITS} visits at random"
              " moments):")
        print("    module running: " + spread(runtime, "ms"))
        print("    first picture:  " + spread(picture, "ms"))
        if online == "fast":
            print(f"    the first return visit after the first visit: {picture[0]:.1f} ms")
    print(f"  the last repeat visit was served by the service worker: {served}")
    print("\nA host that takes the request for one file and holds it open (the page's first"
          " words, the time from opening the page until it names the file, then from the file's"
          " coming to the first picture):")
    for name, how, after, said, started in stalls:
        print(f"  {name}, {how}: after {after:.1f} s: \"{said}\"; the game's first picture"
              f" {started:.1f} s after the file came")
    print(f"\nKey press to shown move ({PRESSES} presses of '6' 50..250 ms apart, keydown in the"
          " page to the canvas showing the car one pixel on):")
    print("  " + spread(latencies, "ms"))
    print(f"\nTouch to shown move ({PRESSES} taps on the touch pad's 6, 50..250 ms apart, the touch"
          " in the page to the canvas showing the car one pixel on; 800x400 at ratio 2):")
    print("  " + spread(touches, "ms"))
    print(f"\nThe browser's processor time while the race idles, visible ({HIDDEN_WINDOWS} windows"
          f" of {HIDDEN_WINDOW_S / 4:.0f} s), and hidden ({HIDDEN_WINDOWS} windows of"
          f" {HIDDEN_WINDOW_S:.0f} s), in % of one core:")
    print("  visible, the page's renderer: " + spread(visible_cpu, "%"))
    print("  hidden, the page's renderer:  " + spread([w[0] for w in hidden], "%"))
    print("  hidden, all renderers:        " + spread([w[1] for w in hidden], "%"))
    print("  hidden, the whole browser:    " + spread([w[2] for w in hidden], "%"))
    print(f"\nWhile the race idles ({IDLE_WINDOWS} windows of {IDLE_WINDOW_S:.0f}..."
          f"{IDLE_WINDOW_S + 0.5:.1f} s):")
    for w in idle:
        print(f"  page frames {w['fps']:.1f}/s, new pictures {w['redraws']:.1f}/s,"
              f" 20000 polls {w['ms20000']:.2f} ms")
    for w in held:
        print(f"  the same paused, for comparison: page frames {w['fps']:.1f}/s")
    page_ms = [w["ms20000"] for w in idle]
    desktop = desktop_before + desktop_after
    print("\n20000 idle polls, page beside desktop (the page's figure includes each redraw):")
    print("  page:    " + spread(page_ms, "ms"))
    print("  desktop: " + spread(desktop, "ms") + " (racer_bench BM_IdlePollsToForcedRedraw,"
          " 5 repetitions before and 5 after the page)")
    print(f"  ratio page/desktop (medians): "
          f"{statistics.median(page_ms) / statistics.median(desktop):.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
