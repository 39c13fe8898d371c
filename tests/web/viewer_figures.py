#!/usr/bin/env python3
"""The replay viewer's figures on the page, measured in headless Chromium, for the record.

    viewer_figures.py [--profile] PAGE_FOLDER REPLAY [SEEKS]

Opens REPLAY on the page as a player does (timed from the file chosen to the replay's first
picture), pauses it and prints the time from a seek key
(Left, Right) to the page drawing the frame it lands on, forward and back (median and p95),
each from a random time that the timeline jumps to first (timed too), then how long the whole
replay takes from its start to its end at 16x and as fast as it can, against its own length.

With --profile, the browser's sampling profiler runs on each of the page's threads during the
whole runs, and the places where each thread spent its time are printed: the game's
WebAssembly, the page's script functions it calls (the clock, the frame handed to the page),
waits, and the browser's own work.
"""

import os
import random
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from devtools import CTRL, Page  # noqa: E402


def spread(values):
    values = sorted(values)
    p95 = values[min(len(values) - 1, int(round(0.95 * (len(values) - 1))))]
    return (f"median {statistics.median(values):.0f} ms, p95 {p95:.0f} ms, "
            f"longest {values[-1]:.0f} ms (n={len(values)})")


def open_replay(page, path):
    page.press_modifier("Control", CTRL, "Pause", CTRL)
    page.wait_for("racer.ended && document.getElementById('replay-file') !== null",
                  "the ended page's chooser")
    node = page.call("DOM.querySelector", selector="#replay-file",
                     nodeId=page.call("DOM.getDocument")["root"]["nodeId"])["nodeId"]
    runs = page.evaluate("racer.runs")
    chosen = page.evaluate("performance.now()")
    page.call("DOM.setFileInputFiles", files=[path], nodeId=node)
    page.wait_for(f"racer.runs > {runs} && racer.runPictureAt !== null && racer.viewer !== null",
                  "the replay's first picture and its bar", timeout=120)
    return page.evaluate("racer.runPictureAt") - chosen


def seek_times(page, seeks):
    """Key to shown frame: the key's time is taken in its handler, the frame's as the page
    draws it; paused, the seek's frame is the only one that comes. Before each key the
    timeline jumps to a random time, so that the keys seek all over the replay; those jumps are
    timed too, from the timeline's change to the frame."""
    forward, back, timeline = [], [], []
    rng = random.Random(23)
    total = page.evaluate("racer.viewer.totalMs")
    for i in range(seeks):
        status = page.evaluate("racer.viewer")
        changes = page.evaluate("racer.changes")
        target = rng.randrange(20000, max(total - 20000, 20001))
        asked = page.evaluate(
            "(ms => { const t = document.getElementById('viewer-timeline');"
            " const at = performance.now(); t.value = String(ms);"
            " t.dispatchEvent(new Event('change')); return at; })(%d)" % target)
        page.wait_for(f"racer.changes > {changes} && racer.viewer.pass !== {status['pass']}",
                      "the frame of a jump of the timeline", timeout=30)
        timeline.append(page.evaluate("racer.lastChangeAt") - asked)
        status = page.evaluate("racer.viewer")
        key = "ArrowRight" if i % 2 == 0 else "ArrowLeft"
        changes = page.evaluate("racer.changes")
        page.press(key)
        page.wait_for(f"racer.changes > {changes} && racer.viewer.pass !== {status['pass']}",
                      f"the frame of a seek by {key}", timeout=30)
        took = page.evaluate("racer.lastChangeAt - racer.lastKeyAt")
        (forward if key == "ArrowRight" else back).append(took)
    return forward, back, timeline


def whole_run(page, speed_presses):
    page.press("Home")
    page.wait_for("racer.viewer.pass === 0 && !racer.viewer.ended", "the start")
    for _ in range(speed_presses):
        page.press("+")
    if page.evaluate("racer.viewer.paused"):
        page.press("Pause")
    started = time.monotonic()
    page.wait_for("racer.viewer.ended", "the end", timeout=1200, interval=0.2)
    return time.monotonic() - started, page.evaluate("racer.viewer")


# The profiler's interval, in microseconds: fine enough for a few seconds of a run to give
# thousands of samples a thread.
SAMPLE_US = 250


def threads(page):
    """The page's main thread and its workers, each as (name, session); None for the page."""
    page.call("Target.setAutoAttach", autoAttach=True, waitForDebuggerOnStart=False,
              flatten=True)
    page.evaluate("1")  # reads the attach events that came meanwhile
    workers = [(f"worker {i + 1}", session)
               for i, (session, info) in enumerate(page.attached) if info["type"] == "worker"]
    return [("main thread", None)] + workers


def start_profiles(page, sessions):
    for _, session in sessions:
        page.call("Profiler.enable", session=session)
        page.call("Profiler.setSamplingInterval", session=session, interval=SAMPLE_US)
        page.call("Profiler.start", session=session)


def where(frame):
    name = frame["functionName"] or "(anonymous)"
    url = frame.get("url", "")
    if name.startswith("(") and not url:
        return name  # (idle), (program), (garbage collector)
    if url.startswith("wasm://") or name.startswith("wasm-function"):
        return "wasm " + name
    return f"script {name} ({os.path.basename(url) or 'inline'})"


def print_profiles(page, sessions, most=12):
    for thread, session in sessions:
        profile = page.call("Profiler.stop", session=session)["profile"]
        page.call("Profiler.disable", session=session)
        frames = {node["id"]: node["callFrame"] for node in profile["nodes"]}
        spent = {}
        samples, deltas = profile.get("samples", []), profile.get("timeDeltas", [])
        # A sample's time is the gap to the next one.
        for i, node in enumerate(samples[:-1]):
            key = where(frames[node])
            spent[key] = spent.get(key, 0) + deltas[i + 1]
        total = sum(spent.values())
        if total == 0:
            continue
        kinds = {}
        for key, us in spent.items():
            kind = key.split(" ")[0] if key.split(" ")[0] in ("wasm", "script") else key
            kinds[kind] = kinds.get(kind, 0) + us
        print(f"    {thread}: {total / 1e6:.1f} s sampled; "
              + ", ".join(f"{k} {100 * us / total:.1f} %"
                          for k, us in sorted(kinds.items(), key=lambda kv: -kv[1])))
        for key, us in sorted(spent.items(), key=lambda kv: -kv[1])[:most]:
            print(f"      {100 * us / total:5.1f} %  {key}")


def main():
    profile = "--profile" in sys.argv[1:]
    args = [a for a in sys.argv[1:] if a != "--profile"]
    if len(args) < 2:
        print(__doc__)
        return 2
    folder, replay = args[0], os.path.abspath(args[1])
    seeks = int(args[2]) if len(args) > 2 else 60
    with Page(folder, 1280, 800) as page:
        page.wait_until_running()
        first = open_replay(page, replay)
        print(f"{os.path.basename(replay)}: {os.path.getsize(replay)} bytes, chosen to its first"
              f" picture in {first:.0f} ms")
        page.press("Pause")
        page.wait_for("racer.viewer.paused", "the pause")
        status = page.evaluate("racer.viewer")
        print(f"{os.path.basename(replay)}: {status['totalMs'] / 1000:.1f} s recorded,"
              f" {status['passes']} passes")
        forward, back, timeline = seek_times(page, seeks)
        print(f"  seek key to shown frame, forward: {spread(forward)}")
        print(f"  seek key to shown frame, back:    {spread(back)}")
        print(f"  timeline let go to shown frame:   {spread(timeline)}")
        sessions = threads(page) if profile else []
        for name, presses in (("16x", 4), ("as fast as it can", 5)):
            start_profiles(page, sessions)
            took, status = whole_run(page, presses)
            print(f"  start to end at {name}: {took:.1f} s, {status['totalMs'] / 1000 / took:.1f}x"
                  f" its own length ({status['text']})")
            print_profiles(page, sessions)
            page.press("Pause")
            for _ in range(presses):
                page.press("-")
    return 0


if __name__ == "__main__":
    sys.exit(main())
