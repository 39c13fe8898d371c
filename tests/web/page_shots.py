#!/usr/bin/env python3
"""The page's pictures for the documents, taken in headless Chromium from the built page.

    page_shots.py PAGE_FOLDER RUNS_FOLDER OUT_FOLDER

Writes, for a laptop, a phone held upright and on its side and a tablet, the page with its list
of keys open (keys-LAYOUT.png) and the page once the game has ended (ended-LAYOUT.png), and a
replay's bar paused on a wide screen and ended on a phone (replay-bar-wide.png,
replay-bar-phone.png), each at one device pixel per CSS pixel.
"""

import base64
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from devtools import CTRL, Page  # noqa: E402
import page_test  # noqa: E402

LAYOUTS = [
    # name, width, height, touch
    ("laptop", 1280, 800, False),
    ("phone-upright", 390, 844, True),
    ("phone-sideways", 844, 390, True),
    ("tablet", 820, 1180, True),
]


def shot(page, path):
    data = page.call("Page.captureScreenshot", format="png")["data"]
    with open(path, "wb") as f:
        f.write(base64.b64decode(data))
    print(f"  {path}")


def laid_out(page):
    frames = page.evaluate("racer.frames")
    page.wait_for(f"racer.frames > {frames} + 3", "the page laid out")


def on_layout(page, width, height, touch):
    # A new visit each time, with nothing kept: the pictures show no word about an earlier run.
    page_test.on_layout(page, width, height, touch, ratio=1,
                        forget=("indexedDB.deleteDatabase('passage-racer')",))


def open_replay(page, path):
    runs = page.evaluate("racer.runs")
    replay = open(path).read()
    page.evaluate("((text, name) => { const data = new DataTransfer();"
                  " data.items.add(new File([text], name));"
                  " document.dispatchEvent(new DragEvent('drop', {dataTransfer: data,"
                  " bubbles: true, cancelable: true})); })"
                  f"({json.dumps(replay)}, {json.dumps(os.path.basename(path))})")
    page.wait_for(f"racer.runs > {runs} && racer.viewer !== null", "the replay")
    laid_out(page)


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    folder, runs, out = sys.argv[1:]
    os.makedirs(out, exist_ok=True)
    replay = os.path.join(runs, "idle-race-rival-level.rpl")
    with Page(folder, 800, 600) as page:
        page.wait_until_running()
        for name, width, height, touch in LAYOUTS:
            on_layout(page, width, height, touch)
            # Past the first visit's keys line, which goes at the first key: the second model.
            page.press("6")
            page.press("F1")
            page.wait_for("racer.keysPanel", "the list of keys")
            shot(page, os.path.join(out, f"keys-{name}.png"))
            page.press("Escape")
            page.press_modifier("Control", CTRL, "Pause", CTRL)
            page.wait_for("racer.ended", "the ended page")
            page.wait_for("!document.getElementById('ended-kept').hidden", "where the run is kept")
            shot(page, os.path.join(out, f"ended-{name}.png"))
        on_layout(page, 1280, 800, False)
        open_replay(page, replay)
        page.press("ArrowRight")
        page.press("Pause")
        page.wait_for("racer.viewer.paused", "the pause")
        shot(page, os.path.join(out, "replay-bar-wide.png"))
        on_layout(page, 390, 844, True)
        open_replay(page, replay)
        page.press("End")
        page.wait_for("racer.viewer.ended", "the replay's end")
        laid_out(page)
        shot(page, os.path.join(out, "replay-bar-phone.png"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
