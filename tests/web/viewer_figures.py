#!/usr/bin/env python3
"""The replay viewer's figures on the page, measured in headless Chromium, for the record.

    viewer_figures.py PAGE_FOLDER REPLAY [SEEKS]

Opens REPLAY on the page as a player does, pauses it and prints the time from a seek key
(Left, Right) to the page drawing the frame it lands on, forward and back (median and p95),
each from a random time that the timeline jumps to first (timed too), then how long the whole
replay takes from its start to its end at 16x and as fast as it can, against its own length.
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
    seen = len(page.navigations)
    page.call("DOM.setFileInputFiles", files=[path], nodeId=node)
    page.wait_for_navigation(seen, "the page reloading into the replay")
    page.wait_until_running()
    page.wait_for("racer.viewer !== null", "the replay's bar")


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


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    folder, replay = sys.argv[1], os.path.abspath(sys.argv[2])
    seeks = int(sys.argv[3]) if len(sys.argv) > 3 else 60
    with Page(folder, 1280, 800) as page:
        page.wait_until_running()
        open_replay(page, replay)
        page.press("Pause")
        page.wait_for("racer.viewer.paused", "the pause")
        status = page.evaluate("racer.viewer")
        print(f"{os.path.basename(replay)}: {status['totalMs'] / 1000:.1f} s recorded,"
              f" {status['passes']} passes")
        forward, back, timeline = seek_times(page, seeks)
        print(f"  seek key to shown frame, forward: {spread(forward)}")
        print(f"  seek key to shown frame, back:    {spread(back)}")
        print(f"  timeline let go to shown frame:   {spread(timeline)}")
        for name, presses in (("16x", 4), ("as fast as it can", 5)):
            took, status = whole_run(page, presses)
            print(f"  start to end at {name}: {took:.1f} s, {status['totalMs'] / 1000 / took:.1f}x"
                  f" its own length ({status['text']})")
            page.press("Pause")
            for _ in range(presses):
                page.press("-")
    return 0


if __name__ == "__main__":
    sys.exit(main())
