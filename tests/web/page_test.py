#!/usr/bin/env python3
"""The game's page in headless Chromium: what it shows, how it answers keys, how it ends.

    page_test.py --page FOLDER --frames WEB_EXPECTED_FRAMES CASE

The expected pictures come from the game's own code (web_expected_frames); the page's canvas
and the browser's screenshots are compared against them. Exits 77 (a skip for CTest) when the
page has not been built.
"""

import argparse
import base64
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from devtools import ALT, CTRL, META, SHIFT, Page, PageError, StaticHost  # noqa: E402

W, H = 320, 200
PLAYER_START = (10, 80)
RIVAL_START = (10, 40)
DIGIT_CELL = (0, 0, 8, 8)
# key, code, Windows key code, the modifier bit the key itself sets
LOCKS_AND_MODIFIERS = [
    ("ScrollLock", "ScrollLock", 145, 0),
    ("CapsLock", "CapsLock", 20, 0),
    ("NumLock", "NumLock", 144, 0),
    ("Shift", "ShiftLeft", 16, SHIFT),
    ("Control", "ControlLeft", 17, CTRL),
    ("Alt", "AltLeft", 18, ALT),
    ("AltGraph", "AltRight", 225, 0),
    ("Meta", "MetaLeft", 91, META),
]
# The command line's paths that the cases need beside the page and the frames.
ARGS = argparse.Namespace(program=None, runs=None, page=None)
MODES = ["stretched", "stretched smoothed", "square pixels", "square pixels smoothed", "windowed"]


class Expected:
    """The game's own frames, from the native tool."""

    def __init__(self, tool):
        self.tool = tool
        self.cache = {}

    def run(self, *args):
        if args not in self.cache:
            out = subprocess.run([self.tool, *args], check=True, capture_output=True, text=True)
            data = json.loads(out.stdout)
            if "frame" in data:
                data["frame"] = bytes.fromhex(data["frame"])
                self.palette = data["palette"]
            self.cache[args] = data
        return self.cache[args]

    def screen(self, keys):
        return self.run("screen", *keys)

    def rgb(self, frame):
        return [self.palette[i] for i in frame]


def region_diff(actual, expected_rgb, rect, what):
    x0, y0, w, h = rect
    for y in range(max(y0, 0), min(y0 + h, H)):
        for x in range(max(x0, 0), min(x0 + w, W)):
            i = y * W + x
            if actual[i] != expected_rgb[i]:
                return f"{what}: pixel ({x}, {y}) is #{actual[i]:06x}, want #{expected_rgb[i]:06x}"
    return ""


def around_car(x, y):
    # The car's box with one pixel around it, so that a car left behind shows too.
    return (x - 1, y - 1, 18, 13)


def inside(rect, x, y):
    return rect[0] <= x < rect[0] + rect[2] and rect[1] <= y < rect[1] + rect[3]


def race_screen_diff(actual, level, expected, wall_mask, skip):
    """Off the walls as the game draws it; each wall column in one colour of indices 0..46."""
    wall_colours = set(expected.palette[:47])
    want = expected.rgb(expected.screen_frame)
    black_columns = 0
    for x in range(W):
        column = None
        for y in range(H):
            if any(inside(r, x, y) for r in skip):
                continue
            i = y * W + x
            if not wall_mask[i]:
                if actual[i] != want[i]:
                    return f"level {level} off the walls: ({x}, {y}) is #{actual[i]:06x}, want #{want[i]:06x}"
                continue
            if column is None:
                column = actual[i]
                if column not in wall_colours:
                    return f"wall pixel ({x}, {y}) is #{column:06x}, not a colour of 0..46"
            elif actual[i] != column:
                return f"wall column {x} has two colours"
        if column == 0:
            black_columns += 1
    if black_columns * 10 > W:
        return f"{black_columns} wall columns are black: the walls are not drawn"
    return ""


def wait_for_canvas(page, check, what, timeout=20.0):
    """Reads the canvas until `check` finds nothing wrong; fails with its last word."""
    deadline = time.monotonic() + timeout
    wrong = "never read"
    while time.monotonic() < deadline:
        wrong = check(page.canvas_frame())
        if not wrong:
            return
        time.sleep(0.03)
    raise PageError(f"{what}: {wrong}")


def expect_page(page, expected, keys, what):
    want = expected.rgb(expected.screen(keys)["frame"])
    wait_for_canvas(page, lambda f: region_diff(f, want, (0, 0, W, H), what), what)


def start_race(page, expected, keys=(" ",)):
    """From the first page, takes model 1 and waits out the countdown."""
    page.press(" ")
    changes = page.evaluate("racer.changes")
    # Idle redraws come only once the race polls: many new frames in quick succession.
    page.wait_for(f"racer.changes > {changes} + 30", "the race after the countdown", timeout=15)
    return expected.screen(list(keys))


# The cases --------------------------------------------------------------------------------------

def selection_pages(page, expected):
    title = page.evaluate("document.title")
    if title != "Passage Racer":
        raise PageError(f"the page's title is {title!r}")
    expect_page(page, expected, [], "model 1, pixel-exact")
    # A player with a keyboard only never sees the touch pad.
    if page.evaluate("racer.padShown || [...document.querySelectorAll('.pad')]"
                     ".some(p => !p.hidden)"):
        raise PageError("the touch pad shows for a player without touch")
    page.press("4")
    expect_page(page, expected, ["4"], "the blank page before model 1")
    # " " is refused on the blank page: the next "4" still pages.
    page.press(" ")
    page.press("4")
    expect_page(page, expected, ["4", " ", "4"], "model 4")
    page.press("6")
    expect_page(page, expected, ["4", " ", "4", "6"], "the blank page after model 4")
    page.press("6")
    page.press("6")
    expect_page(page, expected, ["4", " ", "4", "6", "6", "6"], "model 2")


def race_start_and_move(page, expected):
    to_model2 = ["6"]
    page.press("6")
    expect_page(page, expected, to_model2, "model 2")
    page.press(" ")
    race = expected.screen(to_model2 + [" "])
    assert race["playerModel"] == 2, race["playerModel"]
    expected.screen_frame = race["frame"]
    walls = expected.run("walls", "1")["frame"]
    rivals = [expected.rgb(expected.run("car", str(m), str(RIVAL_START[0]), str(RIVAL_START[1]))["frame"])
              for m in (1, 3, 4)]
    rival_box = (RIVAL_START[0], RIVAL_START[1], 16, 11)
    for digit in "321":
        cell = expected.rgb(expected.run("digit", digit)["frame"])

        def countdown(frame):
            if region_diff(frame, cell, DIGIT_CELL, "digit"):
                return f"digit {digit} not shown"
            if all(region_diff(frame, r, rival_box, "rival") for r in rivals):
                return "no rival car of another model at (10, 40)"
            return race_screen_diff(frame, 1, expected, walls, [DIGIT_CELL, rival_box])

        wait_for_canvas(page, countdown, f"countdown {digit}")

    changes = page.evaluate("racer.changes")
    page.wait_for(f"racer.changes > {changes} + 30", "the race after the countdown", timeout=15)
    page.press("6")
    moved = expected.screen(to_model2 + [" ", "6"])
    assert (moved["playerX"], moved["playerY"]) == (11, 80)
    want = expected.rgb(moved["frame"])
    wait_for_canvas(page, lambda f: region_diff(f, want, around_car(11, 80), "car"),
                    "the car one pixel to the right, at (11, 80)")


def picture_rect(mode, width, height):
    """Where the page puts the frame: as the desktop's viewports, the window 640x400 centred."""
    if mode == 4:
        return ((width - 640) // 2, (height - 400) // 2, 640, 400)
    if mode in (2, 3):
        if width * H > height * W:
            w = height * W // H
            return ((width - w) // 2, 0, w, height)
        h = width * H // W
        return (0, (height - h) // 2, width, h)
    return (0, 0, width, height)


def own_controls(page):
    """Where the page's Keys button and keys line lie, in CSS pixels, while they are shown: the
    only things of the page's own beside the picture."""
    return page.evaluate(
        "['keys-button', 'keys-line'].map(id => document.getElementById(id))"
        ".filter(e => !e.hidden).map(e => { const r = e.getBoundingClientRect();"
        " return [r.x - 4, r.y - 4, r.width + 8, r.height + 8]; })")


def check_shown(page, expected, mode, keys):
    """The browser's own screenshot: black around the picture; unsmoothed modes show every frame
    pixel in its palette colour, smoothed ones show blends that are in no palette."""
    size = page.evaluate("[document.documentElement.clientWidth, document.documentElement.clientHeight]")
    want_rect = picture_rect(mode, *size)
    rect = page.evaluate("(() => { const r = racer.canvas.getBoundingClientRect();"
                         " return [r.x, r.y, r.width, r.height]; })()")
    if [round(v) for v in rect] != list(want_rect):
        return f"{MODES[mode]}: the picture is at {rect}, want {want_rect} in a page of {size}"
    smoothed = mode in (1, 3)
    rendering = page.evaluate("getComputedStyle(racer.canvas).imageRendering")
    if (rendering == "pixelated") == smoothed:
        return f"{MODES[mode]}: image-rendering is {rendering}"
    width, height, rows = page.screenshot_rgb()
    x0, y0, w, h = want_rect
    sx, sy = width / size[0], height / size[1]
    controls = [(x * sx, y * sy, cw * sx, ch * sy) for x, y, cw, ch in own_controls(page)]
    for y in range(0, height, 7):
        for x in range(0, width, 7):
            if any(inside(c, x, y) for c in controls):
                continue
            if not inside((x0 * sx, y0 * sy, w * sx, h * sy), x, y) and rows[y][x] != 0:
                return f"{MODES[mode]}: ({x}, {y}) outside the picture is #{rows[y][x]:06x}"
    palette = set(expected.palette)
    if smoothed:
        blends = sum(1 for y in range(int(y0 * sy), int((y0 + h) * sy))
                     for x in range(int(x0 * sx), int((x0 + w) * sx)) if rows[y][x] not in palette)
        return "" if blends > 100 else f"{MODES[mode]}: no smoothing seen"
    want = expected.rgb(expected.screen(keys)["frame"])
    for fy in range(H):
        for fx in range(W):
            x = int((x0 + (fx + 0.5) * w / W) * sx)
            y = int((y0 + (fy + 0.5) * h / H) * sy)
            if rows[y][x] != want[fy * W + fx]:
                return (f"{MODES[mode]}: frame pixel ({fx}, {fy}) shows #{rows[y][x]:06x},"
                        f" want #{want[fy * W + fx]:06x}")
    return ""


def dismiss_keys_line(page):
    """A key that changes nothing in the game sends the first visit's keys line away."""
    page.press("Shift")
    page.wait_for("document.getElementById('keys-line').hidden", "the keys line gone")


def display_modes(page, expected):
    expect_page(page, expected, [], "model 1")
    dismiss_keys_line(page)
    page.wait_for("racer.mode === 0", "the game's full screen at start-up")
    for step in range(6):
        mode = (step) % 5
        page.wait_for(f"racer.mode === {mode}", MODES[mode])
        deadline = time.monotonic() + 10
        while True:
            wrong = check_shown(page, expected, mode, [])
            if not wrong or time.monotonic() > deadline:
                break
            time.sleep(0.1)
        if wrong:
            raise PageError(wrong)
        if step < 5:
            page.press_modifier("Alt", ALT, "Enter", ALT)
    # The keys were display actions only: the page still answers "6".
    page.press("6")
    expect_page(page, expected, ["6"], "model 2 after the display changes")


def pause(page, expected):
    start_race(page, expected)
    page.press("Pause")
    page.wait_for("racer.paused", "the pause")
    polls = polls_standing_still(page, "the game thread to stop polling")
    # The frame it finished last is on the canvas by the next page frame.
    frames = page.evaluate("racer.frames")
    page.wait_for(f"racer.frames > {frames} + 1", "a page frame")
    changes = page.evaluate("racer.changes")
    page.wait_for(f"racer.frames > {frames} + 30", "half a second of page frames")
    if page.evaluate("[racer.polls, racer.changes]") != [polls, changes]:
        raise PageError("the game went on during Pause")
    # The locks and the lone modifiers leave the pause alone.
    for key, code, vk, bit in LOCKS_AND_MODIFIERS:
        page.call("Input.dispatchKeyEvent", type="rawKeyDown", key=key, code=code,
                  windowsVirtualKeyCode=vk, modifiers=bit)
        page.call("Input.dispatchKeyEvent", type="keyUp", key=key, code=code,
                  windowsVirtualKeyCode=vk)
        frames = page.evaluate("racer.frames")
        page.wait_for(f"racer.frames > {frames} + 10", f"page frames after {key}")
        if not page.evaluate("racer.paused") or page.evaluate("racer.polls") != polls:
            raise PageError(f"{key} ended the pause")
    # Alt+Enter acts at once while paused, and the game stays held.
    page.press_modifier("Alt", ALT, "Enter", ALT)
    page.wait_for("racer.mode === 1", "Alt+Enter while paused")
    frames = page.evaluate("racer.frames")
    page.wait_for(f"racer.frames > {frames} + 10", "page frames after Alt+Enter")
    if not page.evaluate("racer.paused") or page.evaluate("racer.polls") != polls:
        raise PageError("Alt+Enter ended the pause")

    # "6" ends the pause and goes no further: the car stays at (10, 80).
    page.press("6")
    page.wait_for("!racer.paused", "the end of the pause")
    changes = page.evaluate("racer.changes")
    page.wait_for(f"racer.changes > {changes} + 10", "the race going on")
    unmoved = expected.rgb(expected.screen([" "])["frame"])
    wait_for_canvas(page, lambda f: region_diff(f, unmoved, around_car(*PLAYER_START), "car"),
                    "the car still at (10, 80)")
    page.press("6")
    moved = expected.rgb(expected.screen([" ", "6"])["frame"])
    wait_for_canvas(page, lambda f: region_diff(f, moved, around_car(11, 80), "car"),
                    "the next key moving the car to (11, 80)")

    # Ctrl+Break ends the game even while it is held.
    page.press("Pause")
    page.wait_for("racer.paused", "the second pause")
    page.press_modifier("Control", CTRL, "Pause", CTRL)
    expect_ended(page)


def polls_standing_still(page, what):
    """The game thread's poll count once it has not moved for 100 ms: a running game thread
    polls thousands of times in that while."""
    return page.wait_for("(() => { const p = racer.polls; return new Promise(r =>"
                         " setTimeout(() => r(racer.polls === p ? [p] : null), 100)); })()",
                         what, timeout=10)[0]


def expect_ended(page):
    page.wait_for("racer.ended", "the game's end")
    shown = page.evaluate("(() => { const e = document.getElementById('ended');"
                          " return [e.hidden, e.innerText, racer.canvas.hidden]; })()")
    if shown[0] or not shown[2] or "ended" not in shown[1] or "start it again" not in shown[1]:
        raise PageError(f"the page does not say that the game has ended: {shown}")
    # The game thread is parked for good: its poll count stands still while the page goes on.
    polls = polls_standing_still(page, "the game thread to stop after Ctrl+Break")
    frames = page.evaluate("racer.frames")
    page.wait_for(f"racer.frames > {frames} + 30", "half a second of page frames")
    if page.evaluate("racer.polls") != polls:
        raise PageError("the game thread still polls after Ctrl+Break")


def ctrl_break(page, expected):
    expect_page(page, expected, [], "model 1")
    page.press("Pause")
    page.press_modifier("Control", CTRL, "Pause", CTRL)
    expect_ended(page)
    # Ended, the page leaves every key to the browser.
    page.evaluate("window.addEventListener('keydown', e => { globalThis.lastPrevented ="
                  " e.defaultPrevented; })")
    page.press("6")
    if page.evaluate("globalThis.lastPrevented") is not False:
        raise PageError("the ended page still takes keys")


def ctrl_break_countdown(page, expected):
    """Ctrl+Break while the game waits between countdown digits: the game stops at its next
    poll, the first of the race, and polls no more."""
    expect_page(page, expected, [], "model 1")
    page.press(" ")
    cell = expected.rgb(expected.run("digit", "3")["frame"])
    wait_for_canvas(page, lambda f: region_diff(f, cell, DIGIT_CELL, "digit 3"), "countdown 3")
    page.press_modifier("Control", CTRL, "Pause", CTRL)
    page.wait_for("racer.ended", "the game's end")
    polls = page.evaluate("racer.polls")
    # Longer than the rest of the countdown: a game still running would be polling by then.
    frames = page.evaluate("racer.frames")
    page.wait_for(f"racer.frames > {frames} + 200", "three seconds of page frames", timeout=30)
    if page.evaluate("racer.polls") > polls + 1:
        raise PageError("the game went on after Ctrl+Break in the countdown")
    expect_ended(page)


def browser_keys(page, expected):
    """Keys reach the game wherever the page's focus lies; keys the game takes stay in the page,
    and so does F1, which opens the page's list of keys; the browser's own shortcuts go through,
    and a held key repeats at the browser's rate."""
    expect_page(page, expected, [], "model 1")
    # Focus on an element of the page's own that is not the picture: the keys still reach the
    # game.
    page.evaluate("(() => { const b = document.createElement('button'); b.id = 'elsewhere';"
                  " document.body.appendChild(b); b.focus(); })()")
    if page.evaluate("document.activeElement && document.activeElement.id") != "elsewhere":
        raise PageError("the test could not move the page's focus")
    # Read after the page's handler; F5 is then stopped by the test, or the page would reload.
    page.evaluate("globalThis.prevented = []; window.addEventListener('keydown', e => {"
                  " globalThis.prevented.push([e.key, e.defaultPrevented]);"
                  " if (e.key === 'F5') e.preventDefault(); })")
    presses = [("ArrowRight", "ArrowRight", 39, 0), ("4", "Digit4", 52, 0), ("F1", "F1", 112, 0),
               ("F5", "F5", 116, 0), ("l", "KeyL", 76, CTRL), ("t", "KeyT", 84, CTRL)]
    for key, code, vk, modifiers in presses:
        page.call("Input.dispatchKeyEvent", type="rawKeyDown", key=key, code=code,
                  windowsVirtualKeyCode=vk, modifiers=modifiers)
        page.call("Input.dispatchKeyEvent", type="keyUp", key=key, code=code,
                  windowsVirtualKeyCode=vk, modifiers=modifiers)
    seen = page.evaluate("globalThis.prevented")
    want = [["ArrowRight", True], ["4", True], ["F1", True], ["F5", False], ["l", False],
            ["t", False]]
    if seen != want:
        raise PageError(f"keys kept from the browser: {seen}, want {want}")
    # F1 opened the list of keys, which took the keys after it; F1 closes it again.
    page.wait_for("racer.keysPanel", "the list of keys opened by F1")
    page.press("F1")
    page.wait_for("!racer.keysPanel", "the list of keys closed by F1")
    # The game took "4" and ignored the others: the blank page before model 1.
    expect_page(page, expected, ["4"], "the blank page after the arrow and 4")

    # "6" held: one press and two repeats of the browser turn three pages.
    for repeat in (False, True, True):
        page.call("Input.dispatchKeyEvent", type="keyDown", key="6", code="Digit6",
                  windowsVirtualKeyCode=54, text="6", autoRepeat=repeat)
    page.call("Input.dispatchKeyEvent", type="keyUp", key="6", code="Digit6",
              windowsVirtualKeyCode=54)
    expect_page(page, expected, ["4", "6", "6", "6"], "model 3 after a held 6")


def hidden_page(page, expected):
    """Nobody watching, nothing spent: a hidden page holds the game as Pause does and goes on by
    itself once shown again; the player's own Pause outlasts the hiding."""
    start_race(page, expected)
    window = page.call("Browser.getWindowForTarget")["windowId"]

    def window_state(state):
        page.call("Browser.setWindowBounds", windowId=window, bounds={"windowState": state})

    window_state("minimized")
    page.wait_for("document.hidden", "the page hidden")
    polls = live_polls_standing_still(page, "the game thread to stop while the page is hidden")
    window_state("normal")
    page.wait_for(f"!document.hidden && racer.livePolls() > {polls}",
                  "the game going on by itself once the page is shown")
    changes = page.evaluate("racer.changes")
    page.wait_for(f"racer.changes > {changes} + 10", "new pictures once the page is shown")

    page.press("Pause")
    page.wait_for("racer.paused", "the pause")
    window_state("minimized")
    page.wait_for("document.hidden", "the page hidden again")
    window_state("normal")
    page.wait_for("!document.hidden", "the page shown again")
    live_polls_standing_still(page, "the game still held by the player's pause")
    if not page.evaluate("racer.paused"):
        raise PageError("showing the page ended the player's pause")
    page.press("6")
    page.wait_for("!racer.paused", "the end of the pause")


def live_polls_standing_still(page, what):
    """The game thread's poll count, read from the game, once it has not moved for 100 ms."""
    return page.wait_for("(() => { const p = racer.livePolls(); return new Promise(r =>"
                         " setTimeout(() => r(racer.livePolls() === p ? [p] : null), 100)); })()",
                         what, timeout=10)[0]


def no_test_object(page, expected):
    """The shipped page, opened at its own address, defines no test object, and plays."""
    page.navigate(hooks=False)
    page.wait_for("document.readyState === 'complete'", "the page loaded")
    want = expected.rgb(expected.screen([])["frame"])

    def shown():
        text = page.evaluate(
            "(() => { const c = document.getElementById('screen');"
            " const d = c.getContext('2d').getImageData(0, 0, 320, 200).data;"
            " let s = ''; for (let i = 0; i < d.length; i += 4)"
            " s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);"
            " return btoa(s); })()")
        raw = base64.b64decode(text)
        return [raw[i] << 16 | raw[i + 1] << 8 | raw[i + 2] for i in range(0, len(raw), 3)]

    wait_for_canvas_with(shown, lambda f: region_diff(f, want, (0, 0, W, H), "model 1"),
                         "model 1 on the shipped page")
    # The one name the game's script defines is the function that makes the game; everything
    # the game draws with stays inside what it made.
    defined = page.evaluate("Object.getOwnPropertyNames(globalThis)"
                            ".filter(n => /racer|^Module$|PageView|^HEAP/i.test(n))")
    if defined != ["createPassageRacer"]:
        raise PageError(f"the shipped page defines {defined}")


def wait_for_canvas_with(read, check, what, timeout=20.0):
    deadline = time.monotonic() + timeout
    wrong = "never read"
    while time.monotonic() < deadline:
        wrong = check(read())
        if not wrong:
            return
        time.sleep(0.05)
    raise PageError(f"{what}: {wrong}")


def pixel_ratios(page, expected):
    """At every usual device pixel ratio the picture sits on whole device pixels, and the
    unsmoothed modes show every frame pixel as a block of device pixels, sampled from the frame
    without a blended edge (so no block is wider than another by more than one device pixel); the
    window mode takes a whole number of device pixels per frame pixel."""
    want = expected.rgb(expected.screen([])["frame"])
    expect_page(page, expected, [], "model 1")
    dismiss_keys_line(page)
    width, height = 800, 520
    for ratio in (1, 1.25, 1.5, 1.75, 2):
        page.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=ratio, mobile=False)
        for mode in (0, 2, 4):
            while (current := page.evaluate("racer.mode")) != mode:
                page.press_modifier("Alt", ALT, "Enter", ALT)
                page.wait_for(f"racer.mode === {(current + 1) % 5}", "the next display mode")
            # The page at its new size and ratio, laid out at an animation frame since.
            page.wait_for(f"innerWidth === {width} && innerHeight === {height} &&"
                          f" devicePixelRatio === {ratio}", f"the page at pixel ratio {ratio}")
            frames = page.evaluate("racer.frames")
            page.wait_for(f"racer.frames > {frames} + 1", "two page frames")
            # The picture's place in CSS pixels times the ratio.
            place = page.evaluate(
                "(() => { const r = racer.canvas.getBoundingClientRect();"
                " return [r.x, r.y, r.width, r.height].map(v => v * devicePixelRatio); })()")
            what = f"{MODES[mode]} at pixel ratio {ratio}"
            # Layout counts in 64ths of a CSS pixel: within one of them of a device pixel.
            if any(abs(v - round(v)) > ratio / 64 for v in place):
                raise PageError(f"{what}: the picture lies at {place} device pixels")
            x0, y0, w, h = (round(v) for v in place)
            if mode == 4 and (w % W or h % H or w // W != h // H):
                raise PageError(f"{what}: the window mode is {w}x{h} device pixels")
            wrong = ""
            deadline = time.monotonic() + 10
            while True:
                shot_width, shot_height, rows = page.screenshot_rgb()
                skip = [[v * ratio for v in r] for r in own_controls(page)]
                wrong = blocks_diff(rows, shot_width, shot_height, (x0, y0, w, h), want,
                                    exact=mode == 4, skip=skip)
                if not wrong or time.monotonic() > deadline:
                    break
                time.sleep(0.1)
            if wrong:
                raise PageError(f"{what}: {wrong}")
    page.call("Emulation.clearDeviceMetricsOverride")


def touch_pad(page, expected):
    """On a device with touch the page starts with square pixels and puts its pad beside the
    picture, never over it; each key of the pad gives the keyboard's key, repeats while held,
    and several can be held at once."""
    page.call("Emulation.setDeviceMetricsOverride", width=800, height=400, deviceScaleFactor=2,
              mobile=True)
    page.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
    page.navigate()
    page.wait_until_running()
    page.wait_for("racer.mode === 2 && racer.padShown", "square pixels and the pad")
    keys = page.evaluate(
        "Object.fromEntries([...document.querySelectorAll('.pad button')].map(b => {"
        " const r = b.getBoundingClientRect();"
        " return [b.getAttribute('aria-label'), [r.x, r.y, r.width, r.height]]; }))")
    if sorted(keys) != sorted(["8", "2", "4", "6", "Space", "Pause", "Display"]):
        raise PageError(f"the pad's keys are named {sorted(keys)}")
    picture = page.evaluate("(() => { const r = racer.canvas.getBoundingClientRect();"
                            " return [r.x, r.y, r.width, r.height]; })()")
    for name, (x, y, w, h) in keys.items():
        if x < picture[0] + picture[2] and picture[0] < x + w and \
                y < picture[1] + picture[3] and picture[1] < y + h:
            raise PageError(f"the pad's key {name} lies over the picture")
    if not keys["6"][0] < picture[0] < picture[0] + picture[2] < keys["Space"][0]:
        raise PageError(f"the cross is not left of the picture and the other keys right of it")
    expect_page(page, expected, [], "model 1, every pixel, beside the pad")

    points = {}

    def touch(kind, *names):
        for name in names:
            x, y, w, h = keys[name]
            points[name] = {"x": x + w / 2, "y": y + h / 2, "id": len(points) + 1}
        page.call("Input.dispatchTouchEvent", type=kind,
                  touchPoints=[points[n] for n in points if kind != "touchEnd" or n not in names])
        if kind == "touchEnd":
            for name in names:
                del points[name]

    # A tap: one key.
    touch("touchStart", "6")
    touch("touchEnd", "6")
    expect_page(page, expected, ["6"], "model 2 after a tap on 6")
    # Held: the key repeats, one page turn each, until the touch ends.
    keys_down = page.evaluate("racer.keysDown()")
    touch("touchStart", "6")
    page.wait_for(f"racer.keysDown() >= {keys_down} + 3", "6 repeating while held")
    touch("touchEnd", "6")
    turns = page.evaluate("racer.keysDown()") - keys_down
    expect_page(page, expected, ["6"] * (1 + turns), f"the page after {turns} more turns")
    # Two keys held at once: both repeat.
    mode = page.evaluate("racer.mode")
    keys_down = page.evaluate("racer.keysDown()")
    touch("touchStart", "Display")
    touch("touchStart", "4")
    page.wait_for(f"racer.keysDown() >= {keys_down} + 3 && racer.mode !== {mode} &&"
                  " document.querySelectorAll('.pad button.held').length === 2",
                  "4 and the display key repeating together")
    touch("touchEnd", "4", "Display")
    # Pause and the key that ends it.
    page.wait_for("document.querySelectorAll('.pad button.held').length === 0", "the pad let go")
    touch("touchStart", "Pause")
    touch("touchEnd", "Pause")
    page.wait_for("racer.paused", "the pad's Pause")
    live_polls_standing_still(page, "the game held by the pad's Pause")
    touch("touchStart", "6")
    touch("touchEnd", "6")
    page.wait_for("!racer.paused", "the pause ended by the pad's 6")


# A game pad in the browser's standard layout, scripted by the test, installed before the page
# loads; `scriptedPad.plugged` plugs it in and out.
SCRIPTED_PAD_OF = """
(() => {
  const pad = {id: "Scripted pad", index: 0, connected: true, mapping: "MAPPING", timestamp: 0,
               buttons: Array.from({length: BUTTONS}, () => ({pressed: false, touched: false, value: 0})),
               axes: Array(AXES).fill(0)};
  globalThis.scriptedPad = {
    plugged: false,
    press(button, down) {
      pad.buttons[button].pressed = down;
      pad.buttons[button].value = down ? 1 : 0;
      pad.timestamp = performance.now();
    },
    stick(x, y) { pad.axes[0] = x; pad.axes[1] = y; pad.timestamp = performance.now(); },
    axis(i, value) { pad.axes[i] = value; pad.timestamp = performance.now(); },
  };
  Object.defineProperty(Navigator.prototype, "getGamepads", {
    configurable: true,
    value() { return [globalThis.scriptedPad.plugged ? pad : null, null, null, null]; },
  });
})();
"""



def scripted_pad(mapping, buttons, axes):
    return (SCRIPTED_PAD_OF.replace("MAPPING", mapping).replace("BUTTONS", str(buttons))
            .replace("AXES", str(axes)))


SCRIPTED_PAD = scripted_pad("standard", 17, 4)
PAD_A, PAD_BACK, PAD_START, PAD_RIGHT = 0, 8, 9, 15


def game_pad(page, expected):
    """A game pad plugged in during play works at once: the D-pad and the left stick are 8, 2, 4
    and 6 and repeat, A is the space bar, Start Pause, Back the display key; unplugged, what it
    held lets go."""
    page.call("Page.addScriptToEvaluateOnNewDocument", source=SCRIPTED_PAD)
    page.navigate()
    page.wait_until_running()
    expect_page(page, expected, [], "model 1")
    page.evaluate("scriptedPad.plugged = true")
    page.wait_for("racer.pads === 1", "the pad plugged in during play")

    def press(button, down):
        page.evaluate(f"scriptedPad.press({button}, {'true' if down else 'false'})")

    def frames_pass():
        # The page reads its pads once per animation frame.
        frames = page.evaluate("racer.frames")
        page.wait_for(f"racer.frames > {frames} + 1", "two page frames")

    def tap(button):
        press(button, True)
        frames_pass()
        press(button, False)
        frames_pass()

    keys = page.evaluate("racer.keysDown()")
    if page.evaluate("document.getElementById('keys-line').hidden"):
        raise PageError("a first visit shows no keys line")
    press(PAD_RIGHT, True)
    page.wait_for(f"racer.keysDown() > {keys}", "the D-pad's right")
    press(PAD_RIGHT, False)
    expect_page(page, expected, ["6"], "model 2 after the D-pad's right")
    # The pad's first key, like the keyboard's, sends the keys line away.
    page.wait_for("document.getElementById('keys-line').hidden", "the keys line gone at the pad")
    keys = page.evaluate("racer.keysDown()")
    press(PAD_RIGHT, True)
    page.wait_for(f"racer.keysDown() >= {keys} + 3", "the D-pad's right repeating while held")
    press(PAD_RIGHT, False)
    frames_pass()
    turns = page.evaluate("racer.keysDown()") - keys
    pages = ["6"] * (1 + turns)
    expect_page(page, expected, pages, f"the page after {turns} more turns")

    # A takes the model shown, if it is a model; the blank page refuses it.
    while expected.screen(pages)["playerModel"] not in (1, 2, 3, 4):
        tap(PAD_RIGHT)
        pages.append("6")
        expect_page(page, expected, pages, "the next page")
    tap(PAD_A)
    start = expected.screen(pages + [" "])
    changes = page.evaluate("racer.changes")
    page.wait_for(f"racer.changes > {changes} + 30", "the race after A", timeout=15)

    # The left stick pushed left: one key, then let go before it repeats.
    changes = page.evaluate("racer.changes")
    page.evaluate("scriptedPad.stick(-0.9, 0)")
    page.wait_for(f"racer.changes > {changes}", "the stick's left")
    page.evaluate("scriptedPad.stick(0, 0)")
    moved = expected.rgb(expected.screen(pages + [" ", "4"])["frame"])
    x, y = int(start["playerX"]) - 1, int(start["playerY"])
    wait_for_canvas(page, lambda f: region_diff(f, moved, around_car(x, y), "car"),
                    f"the car one pixel left, at ({x}, {y})")

    # Start holds the game; the next key of the game (A) ends the hold and goes no further.
    tap(PAD_START)
    page.wait_for("racer.paused", "Start's pause")
    tap(PAD_A)
    page.wait_for("!racer.paused", "the pause ended by A")
    # Back: the next display mode.
    mode = page.evaluate("racer.mode")
    tap(PAD_BACK)
    page.wait_for(f"racer.mode === {(mode + 1) % 5}", "Back's display mode")

    # Unplugged while it holds right: the key it held lets go, and no more keys go down.
    keys = page.evaluate("racer.keysDown()")
    press(PAD_RIGHT, True)
    page.wait_for(f"racer.keysDown() >= {keys} + 3", "right held and repeating")
    page.evaluate("scriptedPad.plugged = false")
    page.wait_for("racer.pads === 0", "the pad unplugged")
    frames_pass()
    keys = page.evaluate("racer.keysDown()")
    # Longer than a repeat: a key still held would have gone down again.
    frames = page.evaluate("racer.frames")
    page.wait_for(f"racer.frames > {frames} + 10", "ten page frames")
    if page.evaluate("racer.keysDown()") != keys:
        raise PageError("the pad's right went on repeating after the pad was unplugged")


def game_pad_other_layout(page, expected):
    """A pad that the browser knows in no standard layout (a cheap pad's six axes, the d-pad on
    the last two, and ten buttons) still plays: its d-pad and first stick are 8, 2, 4 and 6, its
    first button is the space bar, and the button that a standard pad has for Start does
    nothing."""
    page.call("Page.addScriptToEvaluateOnNewDocument", source=scripted_pad("", 10, 6))
    page.navigate()
    page.wait_until_running()
    expect_page(page, expected, [], "model 1")
    page.evaluate("scriptedPad.plugged = true")
    page.wait_for("racer.pads === 1", "the pad of no known layout plugged in")

    def frames_pass():
        frames = page.evaluate("racer.frames")
        page.wait_for(f"racer.frames > {frames} + 1", "two page frames")

    def turn(set_on, set_off, what):
        keys = page.evaluate("racer.keysDown()")
        page.evaluate(set_on)
        page.wait_for(f"racer.keysDown() > {keys}", what)
        page.evaluate(set_off)
        frames_pass()

    # The d-pad's right, on the last two axes: the next model.
    turn("scriptedPad.axis(4, 1)", "scriptedPad.axis(4, 0)", "the d-pad's right")
    expect_page(page, expected, ["6"], "model 2 after the d-pad's right")
    # The first stick pushed left: back to the first model.
    turn("scriptedPad.stick(-0.9, 0)", "scriptedPad.stick(0, 0)", "the stick's left")
    expect_page(page, expected, ["6", "4"], "model 1 after the stick's left")
    # Button 9, Start on a standard pad, is no button of this layout: it pauses nothing.
    keys = page.evaluate("racer.keysDown()")
    page.evaluate("scriptedPad.press(9, true)")
    frames = page.evaluate("racer.frames")
    page.wait_for(f"racer.frames > {frames} + 10", "ten page frames")
    page.evaluate("scriptedPad.press(9, false)")
    if page.evaluate("racer.paused") or page.evaluate("racer.keysDown()") != keys:
        raise PageError("a button of no known meaning pressed a key")
    # The first button takes the model shown: the race starts.
    keys = page.evaluate("racer.keysDown()")
    page.evaluate("scriptedPad.press(0, true)")
    page.wait_for(f"racer.keysDown() > {keys}", "the first button")
    page.evaluate("scriptedPad.press(0, false)")
    changes = page.evaluate("racer.changes")
    page.wait_for(f"racer.changes > {changes} + 30", "the race after the first button", timeout=15)


# A file dropped on the page, as a player drops one: a function of its text and its name.
DROP_FILE = ("((text, name) => { const data = new DataTransfer();"
             " data.items.add(new File([text], name));"
             " document.dispatchEvent(new DragEvent('drop', {dataTransfer: data,"
             " bubbles: true, cancelable: true})); return true; })")


def replays(page, expected):
    """The page records every run and offers it for download once the game has ended; that file
    verifies on the desktop. A replay chosen with the ended page's button, or dropped on the page,
    plays to the same last picture as headless; a file that is no replay is told on the page."""
    expect_page(page, expected, [], "model 1")
    page.press("6")
    expect_page(page, expected, ["6"], "model 2")
    start_race(page, expected)
    for key in "6628":
        page.press(key)
    moved = expected.rgb(expected.screen(["6", " ", "6", "6", "2", "8"])["frame"])
    wait_for_canvas(page, lambda f: region_diff(f, moved, around_car(12, 80), "car"),
                    "the car at (12, 80)")
    page.press_modifier("Control", CTRL, "Pause", CTRL)
    page.wait_for("racer.ended && document.getElementById('replay-download') !== null",
                  "the ended page's replay")
    name = page.evaluate("document.getElementById('replay-download').download")
    if not name.endswith(".rpl"):
        raise PageError(f"the replay downloads as {name!r}")
    text = page.evaluate("fetch(document.getElementById('replay-download').href)"
                         ".then(r => r.text())")
    work = tempfile.mkdtemp(prefix="racer-replays-")
    try:
        recorded = os.path.join(work, name)
        with open(recorded, "w") as f:
            f.write(text)
        if ARGS.program:
            verified = subprocess.run([ARGS.program, "--verify", recorded],
                                      capture_output=True, text=True,
                                      env={k: v for k, v in os.environ.items() if k != "DISPLAY"})
            if verified.returncode != 0 or "verified" not in verified.stdout:
                raise PageError(f"the page's recording does not verify on the desktop:"
                                f" {verified.stdout}{verified.stderr}")

        def played(path, how, before):
            want = expected.rgb(expected.run("replay", path)["frame"])
            replay_in_place(page, before, f"the page playing the replay {how}")
            page.wait_for("racer.replayEnded", f"the end of the replay {how}", timeout=60)
            if page.evaluate("racer.replayEnded") != "matched":
                raise PageError(f"the replay {how} did not match: "
                                f"{page.evaluate('document.body.innerText')!r}")
            wait_for_canvas(page, lambda f: region_diff(f, want, (0, 0, W, H), "last picture"),
                            f"the last picture of the replay {how}")

        # Chosen with the button: a run recorded in the desktop's window.
        desktop_run = os.path.abspath(os.path.join(ARGS.runs, "selection-paging.rpl"))
        node = page.call("DOM.querySelector", selector="#replay-file",
                         nodeId=page.call("DOM.getDocument")["root"]["nodeId"])["nodeId"]
        before = runs_and_visits(page)
        page.call("DOM.setFileInputFiles", files=[desktop_run], nodeId=node)
        played(desktop_run, "chosen with the button", before)

        # Dropped on the page: the run this page recorded.
        before = runs_and_visits(page)
        page.evaluate(f"{DROP_FILE}({json.dumps(text)}, {json.dumps(name)})")
        played(recorded, "dropped on the page", before)

        # Larger than a page plays: one line at once, without a reload.
        page.evaluate("(() => { const data = new DataTransfer();"
                      " data.items.add(new File([new Uint8Array(64 * 1024 * 1024 + 1)], 'huge.rpl'));"
                      " document.dispatchEvent(new DragEvent('drop', {dataTransfer: data,"
                      " bubbles: true, cancelable: true})); return true; })()")
        page.wait_for("(e => e !== null && !e.hidden && e.innerText.includes('huge.rpl'))"
                      "(document.getElementById('failure'))",
                      "the page's word on a file larger than it plays")
        said = page.evaluate("document.getElementById('failure').innerText")
        if "huge.rpl: the file is larger than the 64 MiB a page plays (67108865 bytes)" not in said:
            raise PageError(f"for a file larger than a page plays the page says {said!r}")
        # The game that was going does not go on unseen under the words: it has ended, its
        # thread stands still, and neither a key nor Ctrl+Break lays anything over them.
        page.wait_for("racer.ended", "the game ended by the refused file")
        polls_standing_still(page, "the game after the refused file")
        page.press_modifier("Control", CTRL, "Pause", CTRL)
        page.press("6")
        shown = page.evaluate("[...document.body.children].filter(e => e.checkVisibility())"
                              ".map(e => e.id)")
        if shown != ["failure"]:
            raise PageError(f"beside the refused file's words the page shows {shown}")

        # Random bytes: one line that says what and where.
        page.evaluate("document.getElementById('failure').hidden = true")
        page.evaluate(f"{DROP_FILE}({json.dumps('x' * 40)}, 'noise.rpl')")
        page.wait_for("(e => e !== null && !e.hidden)(document.getElementById('failure'))",
                      "the page's word on a file that is no replay")
        said = page.evaluate("document.getElementById('failure').innerText")
        if "cannot play this replay" not in said or "noise.rpl: line 1" not in said:
            raise PageError(f"for a file that is no replay the page says {said!r}")
    finally:
        shutil.rmtree(work, ignore_errors=True)



# The replay viewer ----------------------------------------------------------------------------

IDLE_RACE = "idle-race-rival-level.rpl"
LEVELS_RUN = "level-change-both-ways.rpl"


def run_path(name):
    return os.path.abspath(os.path.join(ARGS.runs, name))


def runs_and_visits(page):
    """How many runs the page has started, and how many times it was loaded."""
    return page.evaluate("racer.runs"), len(page.navigations)


def replay_in_place(page, before, what, timeout=20.0):
    """The replay opened as a new run on the page that was open: no reload, nothing lost of the
    page's state."""
    runs, visits = before
    page.wait_for(f"racer.runs > {runs} && racer.replaying && racer.viewer !== null", what,
                  timeout=timeout)
    if len(page.navigations) != visits:
        raise PageError(f"{what}: the page reloaded to open it")


def open_replay(page, path, chooser="#replay-file"):
    """Opens a replay file as a player does, with a chooser of the page (the ended page's, after
    Ctrl+Break, unless another is named), and waits for the replay's bar to say where it
    stands."""
    if chooser == "#replay-file":
        page.press_modifier("Control", CTRL, "Pause", CTRL)
        page.wait_for("racer.ended && document.getElementById('replay-file') !== null",
                      "the ended page's chooser")
    node = page.call("DOM.querySelector", selector=chooser,
                     nodeId=page.call("DOM.getDocument")["root"]["nodeId"])["nodeId"]
    before = runs_and_visits(page)
    page.call("DOM.setFileInputFiles", files=[path], nodeId=node)
    replay_in_place(page, before, f"the replay {os.path.basename(path)} opened")
    page.wait_for("!document.getElementById('viewer-bar').hidden", "the replay's bar")


def viewer(page):
    return page.evaluate("racer.viewer")


def at_boundary(expected, path, where):
    """The headless replay from the start to a boundary (a number, or "tMS" for the last one at
    or before a time): its frame and the boundary's pass and time."""
    return expected.run("replay-at", path, str(where))


def expect_replay_frame(page, expected, path, boundary, what):
    want = expected.rgb(at_boundary(expected, path, boundary)["frame"])
    wait_for_canvas(page, lambda f: region_diff(f, want, (0, 0, W, H), what), what)


def expect_last_frame(page, expected, path, what):
    want = expected.rgb(expected.run("replay", path)["frame"])
    wait_for_canvas(page, lambda f: region_diff(f, want, (0, 0, W, H), what), what)


def settled(page, test, what, timeout=20.0):
    """The bar's status once `test` (JavaScript over `v`, the status) holds."""
    page.wait_for(f"(v => v !== null && ({test}))(racer.viewer)", what, timeout=timeout)
    return viewer(page)


def end_line(path):
    """The line the desktop's --verify gives for a committed run, by its name alone; without
    the program, its start."""
    name = os.path.basename(path)
    if not ARGS.program:
        return f"{name}: verified"
    verified = subprocess.run([ARGS.program, "--verify", name], cwd=os.path.dirname(path),
                              capture_output=True, text=True,
                              env={k: v for k, v in os.environ.items() if k != "DISPLAY"})
    return verified.stdout.strip()


def damaged_files(page, expected):
    """Each damaged or forged file of the desktop's table ends on the page with the line the
    desktop's --verify gives of it: a file the reader refuses is told as the page opens it; any
    other plays, and its end is told on the bar, in the departure colour unless it verified."""
    work = tempfile.mkdtemp(prefix="racer-damaged-")
    refused_shown = False
    try:
        files = expected.run("damaged", work)["files"]
        for file in files:
            name, line = file["name"], file["line"]
            if ARGS.program:
                verified = subprocess.run([ARGS.program, "--verify", name], cwd=work,
                                          capture_output=True, text=True,
                                          env={k: v for k, v in os.environ.items()
                                               if k != "DISPLAY"})
                said = (verified.stdout + verified.stderr).strip()
                if said != line or (verified.returncode == 0) != file["matched"]:
                    raise PageError(f"--verify says {said!r} (exit {verified.returncode}),"
                                    f" the table {line!r}")
            with open(os.path.join(work, name), newline="") as f:
                text = f.read()
            before = runs_and_visits(page)
            if refused_shown:
                # The failure page offers a chooser of its own.
                node = page.call("DOM.querySelector", selector="#failure-file",
                                 nodeId=page.call("DOM.getDocument")["root"]["nodeId"])["nodeId"]
                page.call("DOM.setFileInputFiles", files=[os.path.join(work, name)], nodeId=node)
            else:
                page.evaluate(f"{DROP_FILE}({json.dumps(text)}, {json.dumps(name)})")
            refused_shown = file["refused"]
            if file["refused"]:
                page.wait_for("(e => e !== null && !e.hidden &&"
                              f" e.innerText.includes({json.dumps(name)}))"
                              "(document.getElementById('failure'))",
                              f"the page's word on {name}")
                said = page.evaluate("document.getElementById('failure').innerText")
                if line not in said:
                    raise PageError(f"for {name} the page says {said!r}, the desktop {line!r}")
                continue
            replay_in_place(page, before, f"the replay of {name}")
            page.press("End")
            status = settled(page, "v.ended", f"the end of {name}", timeout=60)
            said = page.evaluate("(e => [e.innerText, e.className])"
                                 "(document.getElementById('viewer-where'))")
            departed = "departed" in said[1].split()
            if (not said[0].startswith(line) or status["matched"] != file["matched"]
                    or departed == file["matched"]):
                raise PageError(f"{name} ends on the page with {said}, the desktop {line!r}")
        print(f"  {len(files)} files, each ended on the page with the desktop's line")
    finally:
        shutil.rmtree(work, ignore_errors=True)


def viewer_speed(page, expected):
    """Faster than recorded, at 8x and as fast as it can, a replay reaches the same last picture
    as the headless replay (and so as at 1x); the speed shows on the bar. Prints how long each
    took against the replay's own length."""
    path = run_path(IDLE_RACE)
    open_replay(page, path)
    for _ in range(3):
        page.press("+", SHIFT)
    status = settled(page, "v.speed === '8x'", "8x after + three times")
    if page.evaluate("document.getElementById('viewer-speed').innerText") != "8x":
        raise PageError("the bar does not show 8x")
    started = time.monotonic()
    status = settled(page, "v.ended", "the end at 8x", timeout=60)
    at8 = time.monotonic() - started
    if not status["matched"] or page.evaluate("racer.replayEnded") != "matched":
        raise PageError(f"at 8x the replay ended with {status['text']!r}")
    expect_last_frame(page, expected, path, "the last picture at 8x")
    # Play again, then as fast as it can with the bar's Faster.
    page.evaluate("document.getElementById('viewer-again').click()")
    settled(page, "!v.ended && v.pass < 5", "the replay from its start")
    for _ in range(2):
        page.evaluate("document.getElementById('viewer-faster').click()")
    settled(page, "v.speed === 'max'", "max after Faster twice")
    started = time.monotonic()
    status = settled(page, "v.ended", "the end as fast as it can", timeout=60)
    at_max = time.monotonic() - started
    if not status["matched"]:
        raise PageError(f"as fast as it can the replay ended with {status['text']!r}")
    expect_last_frame(page, expected, path, "the last picture as fast as it can")
    length = status["totalMs"] / 1000
    print(f"  {IDLE_RACE} ({length:.1f} s recorded): 8x from the first status to the end"
          f" {at8:.1f} s, as fast as it can from pass < 5 {at_max:.1f} s")


def viewer_seek(page, expected):
    """Paused, a seek back and forward with the keys, to the start and to the end, and a drag
    of the bar's timeline each land on the frame a headless replay from the start draws at the
    pass the bar shows, and at the boundary the time asks for. The timeline seeks a few times a
    second at most while dragged."""
    path = run_path(IDLE_RACE)
    open_replay(page, path)
    settled(page, "v.ms > 2000", "the replay under way")
    page.press("Pause")
    before = settled(page, "v.paused", "the replay paused")
    # Forward: the last boundary at or before 10 s on, at least the next one.
    page.press("ArrowRight")
    after = settled(page, f"v.pass !== {before['pass']}", "a seek forward")
    want = max(at_boundary(expected, path, f"t{before['ms'] + 10000}")["boundary"],
               before["pass"] + 1)
    if after["pass"] != want or not after["paused"]:
        raise PageError(f"10 s on from {before['text']!r} the bar shows {after['text']!r},"
                        f" want pass {want}, paused")
    expect_replay_frame(page, expected, path, after["pass"], f"forward to pass {after['pass']}")
    # Back, from a boundary: at least the one before.
    before = after
    page.press("ArrowLeft")
    after = settled(page, f"v.pass !== {before['pass']}", "a seek back")
    want = min(at_boundary(expected, path, f"t{max(before['ms'] - 10000, 0)}")["boundary"],
               before["pass"] - 1)
    if after["pass"] != want:
        raise PageError(f"10 s back from {before['text']!r} the bar shows {after['text']!r},"
                        f" want pass {want}")
    expect_replay_frame(page, expected, path, after["pass"], f"back to pass {after['pass']}")
    # The timeline, dragged with the mouse forward and then back.
    track = rect_of(page, "#viewer-timeline")
    y = track[1] + track[3] / 2
    for start, end in ((0.2, 0.8), (0.7, 0.3)):
        seeks = page.evaluate("racer.barSeeks")
        began = time.monotonic()
        x0, x1 = track[0] + start * track[2], track[0] + end * track[2]
        page.call("Input.dispatchMouseEvent", type="mousePressed", x=x0, y=y, button="left",
                  buttons=1, clickCount=1)
        for i in range(1, 21):
            page.call("Input.dispatchMouseEvent", type="mouseMoved", x=x0 + (x1 - x0) * i / 20,
                      y=y, button="left", buttons=1)
            time.sleep(0.02)
        page.call("Input.dispatchMouseEvent", type="mouseReleased", x=x1, y=y, button="left",
                  buttons=0, clickCount=1)
        dragged = time.monotonic() - began
        value = int(page.evaluate("document.getElementById('viewer-timeline').value"))
        want = at_boundary(expected, path, f"t{value}")["boundary"]
        after = settled(page, f"v.pass === {want}", f"the timeline let go at {value} ms")
        sent = page.evaluate("racer.barSeeks") - seeks
        # One when the drag starts, one every 200 ms of it at most, one where it is let go.
        if not 1 <= sent <= dragged / 0.2 + 2:
            raise PageError(f"a drag of {dragged:.2f} s sent {sent} seeks")
        expect_replay_frame(page, expected, path, want, f"the timeline let go at pass {want}")
        if not after["paused"]:
            raise PageError("the timeline ended the pause")
    # The start and the end.
    page.press("Home")
    settled(page, "v.pass === 0", "the start")
    expect_replay_frame(page, expected, path, 0, "the start")
    page.press("End")
    status = settled(page, "v.ended", "the end")
    if not status["matched"]:
        raise PageError(f"the end says {status['text']!r}")
    expect_last_frame(page, expected, path, "the end")


def viewer_step(page, expected):
    """Paused, the step key and the bar's Step each advance the shown pass by exactly one, with
    the frame a headless replay draws there; playing, they do not step."""
    path = run_path(IDLE_RACE)
    open_replay(page, path)
    settled(page, "v.ms > 2000", "the replay under way")
    page.evaluate("document.getElementById('viewer-play').click()")
    settled(page, "v.paused", "paused by the bar's Pause")
    if page.evaluate("document.getElementById('viewer-play').innerText") != "Play":
        raise PageError("paused, the bar does not offer Play")
    # From a boundary, where a seek leaves it.
    page.press("ArrowRight")
    status = settled(page, "v.pass > 100", "a seek forward")
    for how in ("the step key", "the bar's Step", "the step key again"):
        before = status["pass"]
        if "Step" in how:
            page.evaluate("document.getElementById('viewer-step').click()")
        else:
            page.press(".")
        status = settled(page, f"v.pass !== {before}", f"a step by {how}")
        if status["pass"] != before + 1 or not status["paused"]:
            raise PageError(f"{how} went from pass {before} to {status['text']!r}")
        expect_replay_frame(page, expected, path, status["pass"], f"{how} to pass {status['pass']}")
    # Play goes on from there.
    page.evaluate("document.getElementById('viewer-play').click()")
    settled(page, f"!v.paused && v.pass > {status['pass'] + 5}", "the replay playing on")


def viewer_end(page, expected):
    """The end is told on the bar, in the desktop's words, beside Play again and Open another,
    under the picture and never over it; Play again watches the replay again from its start to
    the same end; Open another opens a replay that departs from its recording, which the bar
    says in the same place."""
    path = run_path(LEVELS_RUN)
    open_replay(page, path)
    line = end_line(path)
    for attempt in ("first", "again"):
        page.press("End")
        status = settled(page, "v.ended", f"the end, {attempt}", timeout=60)
        said = page.evaluate("document.getElementById('viewer-where').innerText")
        if not status["matched"] or not said.startswith(line) or said != status["text"]:
            raise PageError(f"the {attempt} end says {said!r}, the desktop {line!r}")
        shown = page.evaluate("['viewer-again', 'viewer-open', 'viewer-play']"
                              ".map(id => document.getElementById(id).offsetParent !== null)")
        if shown != [True, True, False]:
            raise PageError(f"ended, Play again, Open another and Pause are shown: {shown}")
        for name in ("#viewer-where", "#viewer-again", "#viewer-open", "#viewer-bar"):
            if overlaps(rect_of(page, name), rect_of(page, "#screen")):
                raise PageError(f"{name} lies over the picture")
        expect_last_frame(page, expected, path, f"the last picture, {attempt}")
        if attempt == "first":
            page.evaluate("document.getElementById('viewer-again').click()")
            status = settled(page, "!v.ended && !v.paused", "Play again")
            if status["pass"] > 20:
                raise PageError(f"Play again starts at {status['text']!r}")
            settled(page, f"v.pass > {status['pass']}", "the replay playing again")
    # A replay whose recording the run departs from: a checkpoint of pass 5 changed, and the
    # file's checksums made right again, as a different build of the game would write it.
    work = tempfile.mkdtemp(prefix="racer-viewer-")
    try:
        lines = open(path).read().split("\n")
        at = next(i for i, l in enumerate(lines) if l.startswith("p 5 "))
        checkpoint = lines[at].split(" ")
        checkpoint[2] = ("0" if checkpoint[2][0] != "0" else "1") + checkpoint[2][1:]
        lines[at] = " ".join(checkpoint)
        block = b""
        for i, l in enumerate(lines):
            if l.startswith("s ") or l.startswith("end "):
                fields = l.split(" ")
                fields[-1] = f"{zlib.crc32(block):08x}"
                lines[i] = " ".join(fields)
                block = b""
            else:
                block += (l + "\n").encode()
        departing = os.path.join(work, "departing.rpl")
        with open(departing, "w") as f:
            f.write("\n".join(lines))
        open_replay(page, departing, chooser="#viewer-file")
        status = settled(page, "v.ended", "the departure", timeout=60)
        said = page.evaluate("(e => [e.innerText, e.className])"
                             "(document.getElementById('viewer-where'))")
        if (status["matched"] or "departing.rpl" not in said[0] or "departs" not in said[0]
                or "pass 5" not in said[0] or "departed" not in said[1]):
            raise PageError(f"a departing replay ends with {said}")
        if page.evaluate("racer.replayEnded") != "departed":
            raise PageError("the departure is not told as one")
        if not page.evaluate("document.getElementById('failure').hidden"):
            raise PageError("the departure is told over the picture")
    finally:
        shutil.rmtree(work, ignore_errors=True)


# The page speaks to a new player -----------------------------------------------------------------

def program_keys():
    """The list of keys as the program's usage gives it (`--help`), or as the README's table
    gives it where no desktop program is built: (keys, action) pairs in order."""
    if ARGS.program:
        usage = subprocess.run([ARGS.program, "--help"], capture_output=True, text=True,
                               check=True).stdout
        # The game's keys: the lines after "Keys:" up to the next blank one.
        lines = usage.split("\nKeys:\n", 1)[1].split("\n\n", 1)[0].splitlines()
        # Two spaces or more part the keys from the action.
        return [tuple(part.strip() for part in line.strip().split("  ", 1)) for line in lines
                if line.strip()]
    readme = open(os.path.join(os.path.dirname(__file__), "..", "..", "README.md")).read()
    table = readme.split("## Controls\n", 1)[1].split("\n\n", 2)[1]
    return [tuple(cell.strip() for cell in row.strip("|").split("|"))
            for row in table.splitlines()[2:]]


def viewer_keys(expected):
    """The viewer's keys as the program's one list gives them: (keys, action) pairs in order.
    Where the desktop program's usage lists them too, it lists each of them."""
    pairs = [tuple(pair) for pair in expected.run("viewer-keys")["keys"]]
    if ARGS.program:
        usage = subprocess.run([ARGS.program, "--help"], capture_output=True, text=True,
                               check=True).stdout
        if pairs[0][1] in usage:
            for keys, action in pairs:
                if not any(keys in line and action in line for line in usage.splitlines()):
                    raise PageError(f"the usage lists the viewer's keys without {keys}: {action}")
    return pairs


def keys_line_words(pairs):
    line = ", ".join(f"{action} with {keys}" for keys, action in pairs)
    return line[0].upper() + line[1:] + "."


def panel_pairs(page, rows="#keys-rows"):
    return [tuple(row) for row in page.evaluate(
        f"[...document.querySelectorAll('{rows} tr')]"
        ".map(r => [r.cells[0].innerText.trim(), r.cells[1].innerText.trim()])")]


def rect_of(page, selector):
    return page.evaluate(f"(() => {{ const r = document.querySelector({selector!r})"
                         ".getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; })()")


def overlaps(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def keys_guide(page, expected):
    """A first visit names the keys in one line, the program's own list, as a bar over the
    selection page's bottom edge where the picture fills the page; the first key sends it away
    for good. F1 and the Keys button open the same list, and the keys of a replay being watched
    beside it; the list holds the game until it closes."""
    pairs = program_keys()
    if len(pairs) < 5:
        raise PageError(f"the program lists the keys {pairs}")
    expect_page(page, expected, [], "model 1")
    line = page.evaluate("(e => !e.hidden && [e.innerText.trim(), e.className])"
                         "(document.getElementById('keys-line'))")
    if not line:
        raise PageError("a first visit shows no keys line")
    if not line[0].startswith(keys_line_words(pairs)):
        raise PageError(f"the keys line says {line[0]!r}, the program {keys_line_words(pairs)!r}")
    picture = rect_of(page, "#screen")
    bar = rect_of(page, "#keys-line")
    if line[1] != "bar" or not (picture[1] < bar[1] and
                                abs(bar[1] + bar[3] - picture[1] - picture[3]) < 1):
        raise PageError(f"the keys line lies at {bar}, the full-page picture at {picture}")
    # The first key sends it away, and the game still takes that key.
    page.press("6")
    expect_page(page, expected, ["6"], "model 2 after the first key")
    if not page.evaluate("document.getElementById('keys-line').hidden"):
        raise PageError("the keys line stays after the first key")
    # F1: the list, the program's own, and the game held while it is open.
    page.press("F1")
    page.wait_for("racer.keysPanel && document.activeElement.id === 'keys-close'",
                  "the list of keys open, its button focused")
    if panel_pairs(page) != pairs:
        raise PageError(f"the Keys panel lists {panel_pairs(page)}, the program {pairs}")
    # Beside them, the keys of a replay being watched, the same list as the program's.
    watching = viewer_keys(expected)
    if panel_pairs(page, "#viewer-keys-rows") != watching:
        raise PageError(f"the Keys panel lists the viewer's keys as"
                        f" {panel_pairs(page, '#viewer-keys-rows')}, the program {watching}")
    live_polls_standing_still(page, "the game held while the list of keys is open")
    # Its keys are the page's: 6 turns no page, Escape closes it.
    page.press("6")
    page.press("Escape")
    page.wait_for("!racer.keysPanel", "the list closed by Escape")
    polls = page.evaluate("racer.livePolls()")
    page.wait_for(f"racer.livePolls() > {polls} + 100", "the game going on after the list")
    expect_page(page, expected, ["6"], "model 2: the key typed while the list was open is not the game's")
    # In the window mode the Keys button stands beside the picture and opens the same list.
    for _ in range(4):
        page.press_modifier("Alt", ALT, "Enter", ALT)
    page.wait_for("racer.mode === 4 && !document.getElementById('keys-button').hidden",
                  "the window mode with its Keys button")
    frames = page.evaluate("racer.frames")
    page.wait_for(f"racer.frames > {frames} + 2", "the page laid out")
    if overlaps(rect_of(page, "#keys-button"), rect_of(page, "#screen")):
        raise PageError("the Keys button lies over the picture")
    page.evaluate("document.getElementById('keys-button').click()")
    page.wait_for("racer.keysPanel", "the list opened by the Keys button")
    page.press("F1")
    page.wait_for("!racer.keysPanel", "the list closed by F1")
    # A later visit shows no keys line.
    page.navigate()
    page.wait_until_running()
    frames = page.evaluate("racer.frames")
    page.wait_for(f"racer.frames > {frames} + 10", "ten page frames of the later visit")
    if not page.evaluate("document.getElementById('keys-line').hidden"):
        raise PageError("the keys line came back on a later visit")


PHONES = [
    # what, width, height: a phone held upright, and on its side
    ("a phone held upright", 390, 844),
    ("a phone on its side", 844, 390),
]


def keys_guide_touch(page, expected):
    """On a phone the keys line names the touch pad's keys and leaves out what the pad has no
    key for; held upright it stands outside the picture, on its side it is a bar over the
    selection page only; a tap sends it away."""
    pairs = program_keys()
    for what, width, height in PHONES:
        page.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=2, mobile=True)
        page.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
        page.evaluate("localStorage.clear()")
        page.navigate()
        page.wait_until_running()
        page.wait_for("racer.padShown && !document.getElementById('keys-line').hidden",
                      f"the keys line on {what}")
        frames = page.evaluate("racer.frames")
        page.wait_for(f"racer.frames > {frames} + 2", "the page laid out")
        said = page.evaluate("document.getElementById('keys-line').innerText")
        pad = page.evaluate("[...document.querySelectorAll('.pad button')].map(b => b.innerText)")
        if "Ctrl+Break" in said or "Alt+Enter" in said or "Display" not in said:
            raise PageError(f"on {what} the keys line says {said!r}")
        for keys, _ in pairs[:3]:
            if keys not in said:
                raise PageError(f"on {what} the keys line leaves out {keys}: {said!r}")
        if not all(name in pad for name in ("Space", "Pause", "Display")):
            raise PageError(f"the pad's keys are {pad}")
        line = rect_of(page, "#keys-line")
        picture = rect_of(page, "#screen")
        upright = height > width
        if upright == overlaps(line, picture):
            raise PageError(f"on {what} the keys line lies at {line}, the picture at {picture}")
        for name in ("#pad-cross", "#pad-keys"):
            if overlaps(line, rect_of(page, name)):
                raise PageError(f"on {what} the keys line lies over the pad")
        button = page.evaluate("!document.getElementById('keys-button').hidden")
        if not button or overlaps(rect_of(page, "#keys-button"), picture):
            raise PageError(f"on {what} the Keys button is missing or over the picture")
        x, y, w, h = picture
        page.call("Input.dispatchTouchEvent", type="touchStart",
                  touchPoints=[{"x": x + w / 2, "y": y + h / 4}])
        page.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])
        page.wait_for("document.getElementById('keys-line').hidden", f"the line gone at a tap on {what}")
    page.call("Emulation.clearDeviceMetricsOverride")


def ended_and_again(page, what):
    page.press_modifier("Control", CTRL, "Pause", CTRL)
    expect_ended(page)
    if page.evaluate("document.activeElement.id") != "play-again":
        raise PageError(f"{what}: the ended page's focus is not on Play again")


def recorded_text(page):
    return page.evaluate("fetch(document.getElementById('replay-download').href)"
                         ".then(r => r.text())")


def play_again(page, expected):
    """Play again starts a new run at once, without a reload: the selection page from its
    start-up, keys that play, a recording of its own; and after a replay, a played game. Prints
    the time from Play again to the new run's first picture."""
    expect_page(page, expected, [], "model 1")
    page.press("6")
    expect_page(page, expected, ["6"], "model 2")
    ended_and_again(page, "the first run")
    first = recorded_text(page)
    seen = len(page.navigations)
    waits = []
    for run in range(2, 8):
        page.evaluate("document.getElementById('play-again').click()")
        page.wait_for(f"racer.runs === {run} && racer.newRunPictureAt !== null",
                      f"the first picture of run {run}")
        waits.append(page.evaluate("racer.newRunPictureAt - racer.playAgainAt"))
        if page.evaluate("document.getElementById('ended').hidden") is not True:
            raise PageError(f"run {run}: the ended page stays")
        expect_page(page, expected, [], f"run {run} from its start: model 1")
        page.press("4")
        expect_page(page, expected, ["4"], f"run {run}: the blank page before model 1")
        ended_and_again(page, f"run {run}")
        if recorded_text(page) == first:
            raise PageError(f"run {run} offers the first run's recording")
    if len(page.navigations) != seen:
        raise PageError(f"Play again reloaded the page: {page.navigations}")
    waits.sort()
    print(f"  Play again to the new run's first picture: median {waits[len(waits) // 2]:.0f} ms,"
          f" slowest {waits[-1]:.0f} ms of {len(waits)} (ms: {', '.join(f'{w:.0f}' for w in waits)})")
    # The last run's recording verifies on the desktop: it is a whole run of its own.
    if ARGS.program:
        work = tempfile.mkdtemp(prefix="racer-again-")
        try:
            path = os.path.join(work, "again.rpl")
            with open(path, "w") as f:
                f.write(recorded_text(page))
            verified = subprocess.run([ARGS.program, "--verify", path], capture_output=True,
                                      text=True,
                                      env={k: v for k, v in os.environ.items() if k != "DISPLAY"})
            if verified.returncode != 0:
                raise PageError(f"the run after Play again does not verify: {verified.stdout}"
                                f"{verified.stderr}")
        finally:
            shutil.rmtree(work, ignore_errors=True)
    # After a replay: Play again plays the game.
    replay = os.path.abspath(os.path.join(ARGS.runs, "selection-paging.rpl"))
    node = page.call("DOM.querySelector", selector="#replay-file",
                     nodeId=page.call("DOM.getDocument")["root"]["nodeId"])["nodeId"]
    before = runs_and_visits(page)
    page.call("DOM.setFileInputFiles", files=[replay], nodeId=node)
    replay_in_place(page, before, "the replay opened")
    page.wait_for("racer.replaying && racer.replayEnded === 'matched'", "the replay played",
                  timeout=60)
    ended_and_again(page, "the replay")
    seen = len(page.navigations)
    runs = page.evaluate("racer.runs")
    page.evaluate("document.getElementById('play-again').click()")
    page.wait_for(f"racer.runs === {runs} + 1 && !racer.replaying && racer.newRunPictureAt !== null",
                  "the game after the replay")
    expect_page(page, expected, [], "the game after the replay: model 1")
    page.press("6")
    expect_page(page, expected, ["6"], "the game after the replay takes keys: model 2")
    if len(page.navigations) != seen:
        raise PageError("Play again after a replay reloaded the page")


# The page's kept runs as its storage holds them: each run's description, and its recording
# when asked for. Read only once the page has made its database.
STORED_RUNS = """
((withText) => new Promise((resolve, reject) => {
  const open = indexedDB.open('passage-racer');
  open.onerror = () => reject(open.error);
  open.onsuccess = () => {
    const db = open.result;
    const t = db.transaction(['runs', 'pieces']);
    const runs = t.objectStore('runs').getAll();
    const pieces = t.objectStore('pieces');
    const out = [];
    runs.onsuccess = () => {
      let left = runs.result.length;
      if (left === 0) { db.close(); resolve(out); }
      for (const r of runs.result) {
        const got = pieces.getAll(IDBKeyRange.bound([r.id, 0], [r.id, Infinity]));
        got.onsuccess = async () => {
          const text = withText ? await new Blob(got.result).text() : null;
          out.push({id: r.id, size: r.size, ended: r.ended, ms: r.ms, name: r.name,
                    startedAt: r.startedAt, text: text,
                    stored: got.result.reduce((n, p) => n + p.byteLength, 0)});
          if (--left === 0) { db.close(); resolve(out.sort((a, b) => a.startedAt - b.startedAt)); }
        };
      }
    };
  };
}))"""


def stored_runs(page, with_text=False):
    return page.evaluate(f"{STORED_RUNS}({'true' if with_text else 'false'})")


def verify_text(text, name, work):
    """What the desktop's --verify says of a recording, where the program is built."""
    if not ARGS.program:
        return None
    path = os.path.join(work, name)
    with open(path, "w") as f:
        f.write(text)
    verified = subprocess.run([ARGS.program, "--verify", path], capture_output=True, text=True,
                              env={k: v for k, v in os.environ.items() if k != "DISPLAY"})
    return (verified.stdout + verified.stderr).strip()


def runs_panel_rows(page):
    """Opens the list of kept runs from the list of keys and reads its rows."""
    page.press("F1")
    page.wait_for("racer.keysPanel", "the list of keys")
    page.evaluate("document.getElementById('keys-runs').click()")
    page.wait_for("document.getElementById('runs-panel').open", "the list of kept runs")
    return page.evaluate("[...document.querySelectorAll('#runs-list li .run-words')]"
                         ".map(e => e.innerText)")


def close_panels(page):
    while page.evaluate("document.querySelector('dialog[open]') !== null"):
        page.press("Escape")
    page.wait_for("!racer.keysPanel", "the panels closed")


def kept_runs(page, expected):
    """Every run played on the page is kept in the browser's storage as it is played: a reload
    mid-race leaves it, cut short where it was, to verify up to its last line; a replay dropped
    mid-race keeps the run first, whole, and says so; the list of kept runs watches, deletes,
    and keeps the newest within its budget."""
    work = tempfile.mkdtemp(prefix="racer-kept-")
    try:
        expect_page(page, expected, [], "model 1")
        page.press("6")
        start_race(page, expected, keys=("6", " "))
        for key in "66":
            page.press(key)
        # Kept as it is played: two pieces or more before the reload.
        page.wait_for("Object.values(racer.kept).some(r => r.size > 0)", "the run's first piece")
        first = list(page.evaluate("racer.kept").values())[0]
        page.wait_for(f"racer.kept[{first['id']}].size > {first['size']}", "a later piece")
        page.navigate()
        page.wait_until_running()
        # The run cut short by the reload; this visit's own is kept from its first key on, so
        # that a visit left untouched keeps nothing.
        frames = page.evaluate("racer.frames")
        page.wait_for(f"racer.frames > {frames} + 120", "two seconds of the new visit")
        runs = stored_runs(page, with_text=True)
        if len(runs) != 1 or runs[0]["ended"] or runs[0]["size"] != runs[0]["stored"] or \
                runs[0]["size"] == 0:
            raise PageError(f"after a reload mid-race the page keeps {runs}")
        print(f"  after a reload mid-race: {len(runs)} run kept, cut short, {runs[0]['stored']}"
              " bytes")
        said = verify_text(runs[0]["text"], runs[0]["name"], work)
        if said is not None and "the file is cut short" not in said or \
                said is not None and "up to there match" not in said:
            raise PageError(f"the run kept across a reload verifies as {said!r}")
        rows = runs_panel_rows(page)
        if len(rows) != 1 or "cut short" not in rows[0]:
            raise PageError(f"the list of kept runs says {rows}")
        close_panels(page)

        # A replay dropped mid-race: the run is kept whole first, and the page says so.
        expect_page(page, expected, [], "model 1 after the reload")
        start_race(page, expected)
        page.wait_for("Object.values(racer.kept).some(r => r.size > 0)", "the new run kept")
        rows = runs_panel_rows(page)
        if len(rows) != 2 or "being played" not in rows[0]:
            raise PageError(f"the list of kept runs says {rows} while a run is played")
        close_panels(page)
        replay = run_path("selection-paging.rpl")
        before = runs_and_visits(page)
        page.evaluate(f"{DROP_FILE}({json.dumps(open(replay).read())}, 'selection-paging.rpl')")
        replay_in_place(page, before, "the replay dropped mid-race")
        page.wait_for("(e => !e.hidden && e.innerText.includes('is kept'))"
                      "(document.getElementById('notice'))", "the word that the run is kept")
        runs = stored_runs(page, with_text=True)
        if len(runs) != 2 or not runs[1]["ended"] or runs[1]["size"] != runs[1]["stored"]:
            raise PageError(f"after a replay dropped mid-race the page keeps {runs}")
        if runs[1]["text"].count("\nend ") != 1:
            raise PageError("the run kept as a replay opened has no closing line")
        notice = page.evaluate("document.getElementById('notice').innerText")
        print(f"  after a replay dropped mid-race: {len(runs)} runs kept,"
              f" {sum(r['stored'] for r in runs)} bytes; the page said {notice!r}")
        said = verify_text(runs[1]["text"], runs[1]["name"], work)
        if said is not None and ": verified " not in said:
            raise PageError(f"the run kept as a replay opened verifies as {said!r}")
        page.wait_for("racer.replayEnded === 'matched'", "the dropped replay's end", timeout=60)

        # Watched from the list: the whole run plays and matches.
        page.press("F1")
        page.wait_for("racer.keysPanel", "the list of keys over the replay")
        page.evaluate("document.getElementById('keys-runs').click()")
        page.wait_for("document.querySelectorAll('#runs-list li').length === 2", "the two runs")
        before = runs_and_visits(page)
        page.evaluate("document.querySelectorAll('#runs-list li')[0]"
                      ".querySelector('button').click()")
        replay_in_place(page, before, "the kept run watched")
        page.wait_for("racer.replayEnded === 'matched'", "the kept run's end", timeout=60)

        # Deleted from the list.
        rows = runs_panel_rows(page)
        page.evaluate("[...document.querySelectorAll('#runs-list li')].pop()"
                      ".querySelector('button[aria-label^=Delete]').click()")
        page.wait_for("document.querySelectorAll('#runs-list li').length === 1", "a run deleted")
        if len(stored_runs(page)) != 1:
            raise PageError(f"a deleted run stays in the storage: {stored_runs(page)}")
        close_panels(page)

        # The budget: with more runs than it keeps, a new run leaves the newest ones.
        page.evaluate("""new Promise((resolve, reject) => {
          const open = indexedDB.open('passage-racer');
          open.onsuccess = () => {
            const db = open.result;
            const t = db.transaction(['runs', 'pieces'], 'readwrite');
            for (let i = 0; i < 40; i++) {
              t.objectStore('runs').add({startedAt: 1000 + i, name: 'old-' + i + '.rpl', ms: 1000,
                                         size: 3, ended: true, why: ''}).onsuccess = e =>
                t.objectStore('pieces').put(new Uint8Array(3), [e.target.result, 0]);
            }
            t.oncomplete = () => { db.close(); resolve(true); };
            t.onerror = () => reject(t.error);
          };
        })""")
        page.press_modifier("Control", CTRL, "Pause", CTRL)
        page.wait_for("racer.ended", "the replay's end")
        runs_before = page.evaluate("racer.runs")
        page.evaluate("document.getElementById('play-again').click()")
        page.wait_for(f"racer.runs > {runs_before} && racer.runPictureAt !== null", "a new run")
        page.press("6")
        page.wait_for("Object.values(racer.kept).some(r => !r.ended && r.size > 0)",
                      "the new run kept")
        page.wait_for(f"{STORED_RUNS}(false).then(r => r.length <= 30)", "the oldest runs gone")
        runs = stored_runs(page)
        names = [r["name"] for r in runs]
        if len(runs) != 30 or "old-39.rpl" not in names or "old-10.rpl" in names or \
                any(r["size"] != r["stored"] for r in runs) or runs[-1]["ended"]:
            raise PageError(f"the budget keeps {names}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


PENDING_REPLAY = """
new Promise((resolve, reject) => {
  const open = indexedDB.open('passage-racer');
  open.onerror = () => reject(open.error);
  open.onsuccess = () => {
    const db = open.result;
    if (!db.objectStoreNames.contains('pending')) { db.close(); resolve(null); return; }
    const got = db.transaction('pending').objectStore('pending').get('replay');
    got.onsuccess = () => { db.close(); resolve(got.result ? got.result.name : null); };
  };
})"""


def replay_across_reload(page, expected):
    """A replay chosen while the page still loads survives the page's Retry (a reload): once the
    game runs, it plays first, before any played run, and the page keeps it no longer."""
    host = StaticHost(ARGS.page, isolating=True)
    host.hold("passage-racer.wasm")
    try:
        with Page(None, 800, 600, host=host) as slow:
            started = ("document.documentElement &&"
                       " document.documentElement.dataset.page === 'started'")
            slow.wait_for(started, "the page's script")
            replay = open(run_path("selection-paging.rpl")).read()
            slow.evaluate(f"{DROP_FILE}({json.dumps(replay)}, 'selection-paging.rpl')")
            slow.wait_for(PENDING_REPLAY, "the chosen replay kept while the page loads")
            slow.wait_for("racerStart.stalled !== null && "
                          "!document.getElementById('loading-retry').hidden", "the stall's Retry",
                          timeout=30)
            seen = len(slow.navigations)
            slow.evaluate("document.getElementById('loading-retry').click()")
            slow.wait_for_navigation(seen, "the Retry's reload")
            slow.wait_for(started, "the new visit")
            host.release()
            slow.wait_until_running(timeout=30)
            slow.wait_for("racer.replaying && racer.viewer !== null", "the chosen replay playing")
            if slow.evaluate("racer.runs") != 1:
                raise PageError("a played run started before the chosen replay")
            slow.wait_for("racer.replayEnded === 'matched'", "the replay's end", timeout=60)
            if slow.evaluate(PENDING_REPLAY) is not None:
                raise PageError("the page still keeps the replay it has played")
    finally:
        host.stop()


# A player's hand ------------------------------------------------------------------------------

# Every control the player can reach now (inside the open panel, where one is open): its name,
# whether the element at its centre is the control itself, what lies there otherwise, and its
# size in CSS pixels. A control in a panel that scrolls is scrolled into view first, as a player
# would.
CONTROLS = """
(() => {
  const panels = [...document.querySelectorAll('dialog[open]')];
  const scope = panels.length ? panels[panels.length - 1] : document.body;
  const out = [];
  for (const e of scope.querySelectorAll('button, a[href], input:not([type=file])')) {
    if (!e.checkVisibility({checkVisibilityCSS: true}) || e.getClientRects().length === 0) continue;
    e.scrollIntoView({block: 'nearest', inline: 'nearest'});
    const r = e.getBoundingClientRect();
    const hit = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
    const name = e.id || e.getAttribute('aria-label') || e.textContent.trim();
    out.push({name: name, hit: hit !== null && (hit === e || e.contains(hit)),
              over: hit ? (hit.id || hit.className || hit.tagName) : null,
              w: r.width, h: r.height});
  }
  return out;
})()
"""


def controls_report(page, state, seen):
    """Every control the player can reach lies under nothing, and is a finger's target."""
    for c in page.evaluate(CONTROLS):
        if not c["hit"]:
            raise PageError(f"{state}: {c['name']} lies under {c['over']}")
        if c["w"] < 44 or c["h"] < 44:
            raise PageError(f"{state}: {c['name']} is {c['w']:.0f}x{c['h']:.0f} CSS pixels,"
                            " smaller than a finger's 44x44")
        seen.append((min(c["w"], c["h"]), f"{c['name']} ({c['w']:.0f}x{c['h']:.0f}) in {state}"))


def tap_at(page, x, y):
    page.call("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": x, "y": y}])
    page.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])


def tap(page, selector):
    """A finger's tap at the centre of the control, scrolled into view first."""
    x, y = page.evaluate(f"(e => {{ e.scrollIntoView({{block: 'nearest'}});"
                         " const r = e.getBoundingClientRect();"
                         " return [r.x + r.width / 2, r.y + r.height / 2]; })"
                         f"(document.querySelector({selector!r}))")
    tap_at(page, x, y)


def outside_panel(page):
    """A point of the page outside the open panel."""
    return page.evaluate("(d => { const r = d.getBoundingClientRect();"
                         " return r.y > 20 ? [r.x + r.width / 2, r.y / 2]"
                         " : [r.x / 2, r.y + r.height / 2]; })"
                         "([...document.querySelectorAll('dialog[open]')].pop())")


LAYOUTS = [
    # what, width, height, a phone's or a tablet's touch screen
    ("a laptop", 1280, 800, False),
    ("a phone held upright", 390, 844, True),
    ("a phone on its side", 844, 390, True),
    ("a tablet", 820, 1180, True),
]


def on_layout(page, width, height, touch, ratio=None, forget=("localStorage.clear()",)):
    """A new visit on a screen of `width` x `height` CSS pixels, a touch screen's or not (at
    two device pixels per CSS pixel, or one, unless `ratio` says), once the page has forgotten
    what `forget` clears; returns once it is laid out."""
    page.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
              deviceScaleFactor=ratio or (2 if touch else 1), mobile=touch)
    page.call("Emulation.setTouchEmulationEnabled", enabled=touch, maxTouchPoints=5)
    for what in forget:
        page.evaluate(what)
    page.navigate()
    page.wait_until_running()
    if touch:
        page.wait_for("racer.padShown", "the touch pad")
    frames = page.evaluate("racer.frames")
    page.wait_for(f"racer.frames > {frames} + 2", "the page laid out")


def open_keys(page, touch):
    if touch:
        tap(page, "#keys-button")
    else:
        page.press("F1")
    page.wait_for("racer.keysPanel", "the list of keys")


def controls_everywhere(page, expected):
    """In every layout, with and without the pad, the keys line, the list of keys, the kept
    runs, a replay's bar playing and ended, the ended page and a failure, the element at the
    centre of every control the player can reach is that control, and every control is at least
    44x44 CSS pixels. Every panel closes by a tap or click outside it, by its button, by Escape
    and by F1."""
    seen = []
    replay = open(run_path("selection-paging.rpl")).read()
    for what, width, height, touch in LAYOUTS:
        on_layout(page, width, height, touch)
        if touch and page.evaluate("document.getElementById('keys-button').hidden"):
            raise PageError(f"on {what} a finger has no Keys button to reach")
        controls_report(page, f"{what}, the first visit", seen)
        if not touch:
            for _ in range(4):
                page.press_modifier("Alt", ALT, "Enter", ALT)
            page.wait_for("racer.mode === 4 && !document.getElementById('keys-button').hidden",
                          "the window mode")
            controls_report(page, f"{what}, the window mode", seen)
        # Each panel closed each way with a keyboard and a mouse, and a finger's way on a touch
        # screen.
        closings = ["outside"] if touch else ["outside", "button", "Escape", "F1"]
        for panel, closing in [(p, c) for p in ("the list of keys", "the kept runs")
                               for c in closings]:
            open_keys(page, touch)
            if panel == "the kept runs":
                page.evaluate("document.getElementById('keys-runs').click()")
                page.wait_for("document.getElementById('runs-panel').open", panel)
            controls_report(page, f"{what}, {panel} open", seen)
            if closing == "outside":
                x, y = outside_panel(page)
                if touch:
                    tap_at(page, x, y)
                else:
                    for kind in ("mousePressed", "mouseReleased"):
                        page.call("Input.dispatchMouseEvent", type=kind, x=x, y=y,
                                  button="left", clickCount=1)
            elif closing == "button":
                page.evaluate("[...document.querySelectorAll('dialog[open]')].pop()"
                              ".querySelector('#keys-close, #runs-close').click()")
            else:
                page.press(closing)
            page.wait_for("document.querySelector('dialog[open]') === null ||"
                          " document.querySelectorAll('dialog[open]').length === 1 &&"
                          f" {'true' if panel == 'the kept runs' else 'false'}",
                          f"{panel} closed by {closing} on {what}")
            close_panels(page)
        before = runs_and_visits(page)
        page.evaluate(f"{DROP_FILE}({json.dumps(replay)}, 'selection-paging.rpl')")
        replay_in_place(page, before, f"a replay on {what}")
        frames = page.evaluate("racer.frames")
        page.wait_for(f"racer.frames > {frames} + 2", "the bar laid out")
        controls_report(page, f"{what}, a replay playing", seen)
        page.press("End")
        settled(page, "v.ended", f"the replay's end on {what}")
        controls_report(page, f"{what}, a replay ended", seen)
        page.press_modifier("Control", CTRL, "Pause", CTRL)
        page.wait_for("racer.ended", "the ended page")
        controls_report(page, f"{what}, the ended page", seen)
        page.evaluate(f"{DROP_FILE}({json.dumps('x' * 40)}, 'noise.rpl')")
        page.wait_for("!document.getElementById('failure').hidden", "the failure")
        controls_report(page, f"{what}, a file that is no replay", seen)
    page.call("Emulation.clearDeviceMetricsOverride")
    seen.sort()
    print(f"  {len(seen)} controls read; the smallest: {seen[0][1]}")


def choose_by_tap(page, selector, what):
    """A tap on a control that opens the file chooser, and a replay chosen in it: the page
    plays it in place."""
    tap(page, selector)
    deadline = time.monotonic() + 10
    while not page.file_choosers:
        if time.monotonic() > deadline:
            raise PageError(f"{what}: the tap opened no file chooser")
        page.evaluate("true")
    before = runs_and_visits(page)
    page.call("DOM.setFileInputFiles", files=[run_path("selection-paging.rpl")],
              backendNodeId=page.file_choosers.pop())
    replay_in_place(page, before, what)


def end_by_taps(page, keys, what):
    """The Keys button `keys`, End the game and its yes, each a tap: the game ends."""
    tap(page, keys)
    page.wait_for("racer.keysPanel", f"the list of keys over {what}")
    tap(page, "#keys-end")
    tap(page, "#keys-yes")
    page.wait_for("racer.ended", f"{what} ended by taps")


def touch_everything(page, expected):
    """On a phone, held upright and on its side, and on a tablet, a finger alone does all a
    keyboard does (a game that a replay opened mid-game ends is kept, and the page says so):
    choose a car, start, steer, pause, change the display, open and close the list of keys, end
    the game (asked first), download and share the run, open a replay, watch it with the bar,
    play again, and watch a kept run."""
    downloads = tempfile.mkdtemp(prefix="racer-downloads-")
    try:
        with Page(ARGS.page, 800, 600, before_load=[SHARE_STUB]) as phone:
            phone.call("Browser.setDownloadBehavior", behavior="allow", downloadPath=downloads)
            phone.call("Page.setInterceptFileChooserDialog", enabled=True)
            for what, width, height in PHONES + [("a tablet", 820, 1180)]:
                on_layout(phone, width, height, True)
                runs = phone.evaluate("racer.runs")
                expect_page(phone, expected, [], f"model 1 on {what}")
                tap(phone, ".pad button[aria-label='6']")
                expect_page(phone, expected, ["6"], f"model 2 at a tap on {what}")
                tap(phone, ".pad button[aria-label='Space']")
                changes = phone.evaluate("racer.changes")
                phone.wait_for(f"racer.changes > {changes} + 30", "the race", timeout=15)
                keys = phone.evaluate("racer.keysDown()")
                tap(phone, ".pad button[aria-label='8']")
                phone.wait_for(f"racer.keysDown() > {keys}", "a tap on 8 steering")
                tap(phone, ".pad button[aria-label='Pause']")
                phone.wait_for("racer.paused", "the pad's Pause")
                tap(phone, ".pad button[aria-label='2']")
                phone.wait_for("!racer.paused", "the pause ended by a tap")
                mode = phone.evaluate("racer.mode")
                tap(phone, ".pad button[aria-label='Display']")
                phone.wait_for(f"racer.mode !== {mode}", "the display changed by a tap")
                # The list of keys, opened and closed by taps; the game held meanwhile.
                tap(phone, "#keys-button")
                phone.wait_for("racer.keysPanel", f"the list of keys at a tap on {what}")
                live_polls_standing_still(phone, "the game held by the list of keys")
                tap_at(phone, *outside_panel(phone))
                phone.wait_for("!racer.keysPanel", "the list closed by a tap outside it")
                # The end, asked first: Keep playing changes nothing.
                tap(phone, "#keys-button")
                phone.wait_for("racer.keysPanel", "the list of keys")
                tap(phone, "#keys-end")
                phone.wait_for("!document.getElementById('keys-confirm').hidden", "the question")
                tap(phone, "#keys-no")
                phone.wait_for("document.getElementById('keys-confirm').hidden", "no end")
                if phone.evaluate("racer.ended"):
                    raise PageError("Keep playing ended the game")
                tap(phone, "#keys-end")
                tap(phone, "#keys-yes")
                phone.wait_for("racer.ended && !racer.keysPanel", f"the end at a tap on {what}")
                # The run's replay: downloaded and shared by taps.
                before = set(os.listdir(downloads))
                tap(phone, "#replay-download")
                deadline = time.monotonic() + 10
                while not [n for n in set(os.listdir(downloads)) - before if n.endswith(".rpl")]:
                    if time.monotonic() > deadline:
                        raise PageError(f"a tap on Download saved nothing on {what}")
                    time.sleep(0.05)
                tap(phone, "#replay-share")
                phone.wait_for("globalThis.sharedFiles.length > 0", f"the run shared on {what}")
                # A replay opened by a tap, watched with the bar's controls.
                choose_by_tap(phone, "#replay-choose", f"a replay opened by a tap on {what}")
                tap(phone, "#viewer-play")
                settled(phone, "v.paused", "the replay paused by a tap")
                tap(phone, "#viewer-step")
                tap(phone, "#viewer-faster")
                settled(phone, "v.speed !== '1x'", "the replay faster by a tap")
                tap(phone, "#viewer-play")
                settled(phone, "v.ended", "the replay's end", timeout=60)
                tap(phone, "#viewer-again")
                settled(phone, "!v.ended", "the replay again at a tap")
                # Ended from the list of keys, then the game again.
                end_by_taps(phone, "#viewer-keys", "the replay")
                # A kept run watched by taps.
                tap(phone, "#ended-runs")
                phone.wait_for("document.querySelectorAll('#runs-list li').length > 0",
                               "the kept runs")
                before = runs_and_visits(phone)
                tap(phone, "#runs-list li button")
                replay_in_place(phone, before, f"a kept run watched by a tap on {what}")
                end_by_taps(phone, "#viewer-keys", "the kept run")
                tap(phone, "#play-again")
                phone.wait_for(f"racer.runs > {runs} + 2 && !racer.replaying &&"
                               " racer.newRunPictureAt !== null", "the game again at a tap")
                expect_page(phone, expected, [], f"model 1 again on {what}")
                # A replay opened from the list of keys mid-game: the game is kept first.
                tap(phone, ".pad button[aria-label='6']")
                phone.wait_for("Object.values(racer.kept).some(r => !r.ended && r.size > 0)",
                               "the new game kept as it goes")
                tap(phone, "#keys-button")
                phone.wait_for("racer.keysPanel", "the list of keys mid-game")
                choose_by_tap(phone, "#keys-open", f"a replay opened mid-game on {what}")
                phone.wait_for("(e => !e.hidden && e.innerText.includes('is kept'))"
                               "(document.getElementById('notice'))", "the word that it is kept")
    finally:
        shutil.rmtree(downloads, ignore_errors=True)


# Web Share stubbed as a phone's browser has it: it takes files, and keeps what it was given.
SHARE_STUB = """
(() => {
  globalThis.sharedFiles = [];
  Object.defineProperty(Navigator.prototype, "canShare", {configurable: true,
    value(data) { return !!data && Array.isArray(data.files) && data.files.length > 0; }});
  Object.defineProperty(Navigator.prototype, "share", {configurable: true,
    value(data) {
      return Promise.all(data.files.map(f => f.text().then(t => ({name: f.name, text: t}))))
        .then(files => { globalThis.sharedFiles.push(...files); });
    }});
})();
"""


def share(page, expected):
    """Where the browser shares files, the ended page offers the replay to share beside its
    download, and shares the same file; where it does not (Chromium on Linux), only the
    download."""
    expect_page(page, expected, [], "model 1")
    ended_and_again(page, "without Web Share")
    offered = page.evaluate("[...document.querySelectorAll('#ended-actions > :not([hidden])')]"
                            ".map(e => e.id)")
    if offered != ["play-again", "replay-download", "replay-choose", "ended-runs"]:
        raise PageError(f"without Web Share the ended page offers {offered}")
    with Page(ARGS.page, 800, 600, before_load=[SHARE_STUB]) as sharing:
        sharing.wait_until_running()
        sharing.press("6")
        expect_page(sharing, expected, ["6"], "model 2 where the browser shares files")
        ended_and_again(sharing, "with Web Share")
        offered = sharing.evaluate("[...document.querySelectorAll('#ended-actions >"
                                   " :not([hidden])')].map(e => e.id)")
        if offered != ["play-again", "replay-download", "replay-share", "replay-choose",
                       "ended-runs"]:
            raise PageError(f"with Web Share the ended page offers {offered}")
        sharing.evaluate("document.getElementById('replay-share').click()")
        shared = sharing.wait_for("globalThis.sharedFiles.length && globalThis.sharedFiles",
                                  "the replay shared")
        name = sharing.evaluate("document.getElementById('replay-download').download")
        if [f["name"] for f in shared] != [name] or shared[0]["text"] != recorded_text(sharing):
            raise PageError(f"the page shared {[f['name'] for f in shared]}, downloads {name}")


# The launch queue as an installed page has it, its consumer kept for the test to feed.
LAUNCH_STUB = """
(() => {
  const queue = {setConsumer(consumer) { globalThis.launchConsumer = consumer; }};
  Object.defineProperty(window, "launchQueue", {configurable: true, get() { return queue; }});
})();
"""


def file_handler(page, expected):
    """The manifest declares the replay files' type, and a replay opened with the installed page
    (handed to its launch queue's consumer) plays to the same last picture as headless."""
    found = page.call("Page.getAppManifest")
    if found.get("errors"):
        raise PageError(f"the manifest has errors: {found['errors']}")
    handlers = json.loads(found["data"]).get("file_handlers", [])
    accepts = {t: e for h in handlers for t, e in h.get("accept", {}).items()}
    if accepts.get("application/x-passage-racer-replay") != [".rpl"]:
        raise PageError(f"the manifest's file handlers are {handlers}")
    for handler in handlers:
        for icon in handler.get("icons", []):
            if not os.path.exists(os.path.join(ARGS.page, icon["src"])):
                raise PageError(f"the file handler's icon {icon['src']} is not in the page")
    path = os.path.abspath(os.path.join(ARGS.runs, "selection-paging.rpl"))
    text = open(path).read()
    want = expected.rgb(expected.run("replay", path)["frame"])
    with Page(ARGS.page, 800, 600, before_load=[LAUNCH_STUB]) as installed:
        installed.wait_until_running()
        installed.wait_for("typeof globalThis.launchConsumer === 'function'",
                           "the page's launch consumer")
        before = runs_and_visits(installed)
        installed.evaluate(f"launchConsumer({{files: [{{getFile: async () =>"
                           f" new File([{json.dumps(text)}], 'selection-paging.rpl')}}]}})")
        replay_in_place(installed, before, "the opened replay")
        installed.wait_for("racer.replaying && racer.replayEnded", "the opened replay's end",
                           timeout=60)
        if installed.evaluate("racer.replayEnded") != "matched":
            raise PageError("the opened replay did not match its recording")
        wait_for_canvas(installed, lambda f: region_diff(f, want, (0, 0, W, H), "last picture"),
                        "the last picture of the opened replay")
        # A launch without files (the app opened from its icon) changes nothing.
        installed.evaluate("launchConsumer({files: []})")
        frames = installed.evaluate("racer.frames")
        installed.wait_for(f"racer.frames > {frames} + 10", "ten page frames")
        if len(installed.navigations) != before[1]:
            raise PageError("a launch without files reloaded the page")


# The contrast of each shown text and control against what lies behind it, from the computed
# styles (WCAG's relative luminance); also any text over the picture without a background of
# its own, which no style can vouch for.
CONTRAST = """
(() => {
  const parse = c => { const v = c.match(/[\\d.]+/g).map(Number);
                       return {r: v[0], g: v[1], b: v[2], a: v.length > 3 ? v[3] : 1}; };
  const channel = x => { x /= 255; return x <= 0.04045 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4; };
  const lum = c => 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
  const over = (top, under) => ({r: top.r * top.a + under.r * (1 - top.a),
                                 g: top.g * top.a + under.g * (1 - top.a),
                                 b: top.b * top.a + under.b * (1 - top.a), a: 1});
  const picture = racer.canvas.hidden ? null : racer.canvas.getBoundingClientRect();
  const hits = r => picture && r.x < picture.right && picture.x < r.right &&
                    r.y < picture.bottom && picture.y < r.bottom;
  // The colour behind an element: the backgrounds of it and its ancestors, over the page's black.
  const behind = e => {
    const layers = [];
    let own = false;
    for (let n = e; n && n !== document.documentElement; n = n.parentElement) {
      const c = parse(getComputedStyle(n).backgroundColor);
      if (c.a > 0) { layers.push(c); own = own || n !== document.body; }
    }
    let colour = {r: 0, g: 0, b: 0, a: 1};
    for (const layer of layers.reverse()) colour = over(layer, colour);
    return [colour, own];
  };
  const ratio = (a, b) => { const x = lum(a), y = lum(b);
                            return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05); };
  const out = [];
  for (const e of document.querySelectorAll('body *')) {
    if (e.getClientRects().length === 0 || getComputedStyle(e).visibility === 'hidden' ||
        ['SCRIPT', 'CANVAS', 'NOSCRIPT', 'STYLE'].includes(e.tagName)) continue;
    const text = [...e.childNodes].some(n => n.nodeType === 3 && n.textContent.trim());
    if (!text && !e.matches('button, a')) continue;
    const [back, own] = behind(e);
    const fore = over(parse(getComputedStyle(e).color), back);
    const name = e.id || `${e.tagName.toLowerCase()} "${e.textContent.trim().slice(0, 24)}"`;
    out.push({what: name, ratio: ratio(fore, back),
              bare: !own && hits(e.getBoundingClientRect())});
  }
  return out;
})()
"""


def contrast_report(page, state, seen):
    for item in page.evaluate(CONTRAST):
        if item["bare"]:
            raise PageError(f"{state}: {item['what']} lies over the picture with no background")
        seen.append((item["ratio"], f"{state}: {item['what']}"))


# The ring a keyboard player sees on the focused control: its style, width and contrast.
FOCUS_RING = """
(() => {
  const e = document.activeElement;
  const s = getComputedStyle(e);
  const parse = c => c.match(/[\\d.]+/g).map(Number);
  const channel = x => { x /= 255; return x <= 0.04045 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4; };
  const lum = v => 0.2126 * channel(v[0]) + 0.7152 * channel(v[1]) + 0.0722 * channel(v[2]);
  let n = e.parentElement, back = [0, 0, 0];
  for (; n && n !== document.documentElement; n = n.parentElement) {
    const c = parse(getComputedStyle(n).backgroundColor);
    if (c.length < 4 || c[3] > 0) { back = c; break; }
  }
  const a = lum(parse(s.outlineColor)), b = lum(back);
  return {id: e.id || e.tagName, style: s.outlineStyle, width: parseFloat(s.outlineWidth),
          ratio: (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05)};
})()
"""


def tab_through(page, want, state):
    """Tab from control to control: each of `want` is reached and shows a ring."""
    reached = {}
    for _ in range(2 * len(want) + 2):
        page.press("Tab")
        ring = page.evaluate(FOCUS_RING)
        reached[ring["id"]] = ring
    for name in want:
        ring = reached.get(name)
        if ring is None:
            raise PageError(f"{state}: Tab never reaches {name} (it reaches {sorted(reached)})")
        if ring["style"] in ("none", "hidden") or ring["width"] < 2 or ring["ratio"] < 3:
            raise PageError(f"{state}: {name} has no visible focus ring: {ring}")


def readable(page, expected):
    """Every text and control that the page shows reads at a contrast of 4.5:1 or more against
    what lies behind it, the controls are buttons a keyboard reaches with Tab, and each shows a
    focus ring. Prints the lowest contrast found."""
    seen = []
    with Page(ARGS.page, 800, 600, before_load=[SHARE_STUB]) as desk:
        desk.wait_until_running()
        expect_page(desk, expected, [], "model 1")
        desk.wait_for("!document.getElementById('keys-line').hidden", "the keys line")
        contrast_report(desk, "the first visit's keys line", seen)
        # The loading line with its Retry, and a failure, as the page's styles show them: in
        # place of the picture, as the page shows them.
        desk.evaluate("(() => { racer.canvas.hidden = true;"
                      " document.getElementById('loading').hidden = false;"
                      " document.getElementById('loading-retry').hidden = false; })()")
        contrast_report(desk, "the loading line", seen)
        desk.evaluate("(() => { document.getElementById('loading').hidden = true;"
                      " document.getElementById('failure-cause').textContent = 'a cause';"
                      " document.getElementById('failure-advice').textContent = 'advice';"
                      " document.getElementById('failure').hidden = false; })()")
        contrast_report(desk, "a failure", seen)
        desk.evaluate("document.getElementById('failure').hidden = true;"
                      " racer.canvas.hidden = false")
        for _ in range(4):
            desk.press_modifier("Alt", ALT, "Enter", ALT)
        desk.wait_for("racer.mode === 4 && !document.getElementById('keys-button').hidden",
                      "the Keys button in the window mode")
        contrast_report(desk, "the window mode", seen)
        # Tab reaches the Keys button, and the game sees none of it; Enter presses it.
        keys = desk.evaluate("racer.keysDown()")
        tab_through(desk, ["keys-button"], "the window mode")
        if desk.evaluate("racer.keysDown()") != keys:
            raise PageError("Tab went to the game in the window mode")
        desk.evaluate("document.getElementById('keys-button').focus()")
        desk.press("Enter")
        desk.wait_for("racer.keysPanel", "the list opened by Enter on the Keys button")
        desk.press("Escape")
        desk.wait_for("!racer.keysPanel && document.activeElement.id === 'keys-button'",
                      "the list closed, the focus back on the Keys button")
        desk.press("F1")
        desk.wait_for("racer.keysPanel", "the list of keys")
        contrast_report(desk, "the list of keys", seen)
        tab_through(desk, ["keys-end", "keys-open", "keys-runs", "keys-close"], "the list of keys")
        desk.evaluate("document.getElementById('keys-close').focus()")
        desk.press("Enter")
        desk.wait_for("!racer.keysPanel", "the list closed with Enter on its button")
        ended_and_again(desk, "the ended page")
        contrast_report(desk, "the ended page", seen)
        want = ["play-again", "replay-download", "replay-share", "replay-choose", "ended-runs"]
        tab_through(desk, want, "the ended page")
        kinds = desk.evaluate("[...document.querySelectorAll('#ended-actions > :not([hidden])')]"
                              ".map(e => e.tagName + (e.getAttribute('href') ? ' href' : ''))")
        if kinds != ["BUTTON", "A href", "BUTTON", "BUTTON", "BUTTON"]:
            raise PageError(f"the ended page's controls are {kinds}: buttons must be buttons")
        # A replay's bar, playing and ended; Enter presses the control in focus.
        open_replay(desk, run_path(LEVELS_RUN))
        contrast_report(desk, "a replay's bar", seen)
        tab_through(desk, ["viewer-timeline", "viewer-play", "viewer-step", "viewer-slower",
                           "viewer-faster", "viewer-keys"], "a replay's bar")
        desk.evaluate("document.getElementById('viewer-play').focus()")
        desk.press("Enter")
        settled(desk, "v.paused", "the replay paused with Enter on the bar's Pause")
        desk.press("End")
        settled(desk, "v.ended", "the replay's end")
        contrast_report(desk, "a replay's end on its bar", seen)
        tab_through(desk, ["viewer-timeline", "viewer-again", "viewer-open", "viewer-keys"],
                    "a replay's end on its bar")
        # The bar's Keys opens the list, with the viewer's keys, and the focus comes back to it.
        desk.evaluate("(b => { b.focus(); b.click(); })(document.getElementById('viewer-keys'))")
        desk.wait_for("racer.keysPanel && document.querySelectorAll('#viewer-keys-rows tr')"
                      ".length > 0", "the list of keys from the bar")
        contrast_report(desk, "the list of keys over a replay", seen)
        covered = desk.evaluate(
            "(p => { const r = p.getBoundingClientRect(); const out = [];"
            " for (let i = 1; i < 10; i++) for (let j = 1; j < 10; j++) {"
            " const e = document.elementFromPoint(r.x + r.width * i / 10, r.y + r.height * j / 10);"
            " if (!p.contains(e)) out.push(e ? e.id || e.tagName : null); } return out; })"
            "(document.getElementById('keys-panel'))")
        if covered:
            raise PageError(f"the list of keys lies under {sorted(set(map(str, covered)))}")
        desk.press("Escape")
        desk.wait_for("!racer.keysPanel && document.activeElement.id === 'viewer-keys'",
                      "the list closed, the focus back on the bar's Keys")
    page.call("Emulation.setDeviceMetricsOverride", width=390, height=844, deviceScaleFactor=2,
              mobile=True)
    page.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
    page.navigate()
    page.wait_until_running()
    page.wait_for("racer.padShown && !document.getElementById('keys-line').hidden",
                  "the pad and the keys line on a phone")
    contrast_report(page, "a phone with the pad", seen)
    page.evaluate("document.querySelector('#pad-cross button').classList.add('held')")
    contrast_report(page, "a held key of the pad", seen)
    page.call("Emulation.clearDeviceMetricsOverride")
    seen.sort()
    low = [f"{r:.2f} {what}" for r, what in seen if r < 4.5]
    if low:
        raise PageError("text below 4.5:1: " + "; ".join(low))
    print(f"  lowest contrast on the page: {seen[0][0]:.2f}:1 ({seen[0][1]}), of {len(seen)} read")


def full_screen_bursts(page, expected):
    """The browser's full screen follows the display mode however fast Alt+Enter is pressed:
    bursts of one to six presses, each burst sent at once."""
    expect_page(page, expected, [], "model 1")
    # The game's own request at start-up only fills the page; the player's first Alt+Enter takes
    # the browser to full screen.
    page.press_modifier("Alt", ALT, "Enter", ALT)
    page.wait_for("racer.mode === 1 && document.fullscreenElement !== null",
                  "the browser's full screen after the first Alt+Enter")
    generator = random.Random(1729)
    mode = 1
    for burst in range(33):
        presses = generator.randint(1, 6)
        for _ in range(presses):
            page.press_modifier("Alt", ALT, "Enter", ALT)
        mode = (mode + presses) % 5
        full = "true" if mode != 4 else "false"
        settled = f"racer.mode === {mode} && (document.fullscreenElement !== null) === {full}"
        what = (f"burst {burst + 1} of {presses}: mode {MODES[mode]} with the browser's full"
                f" screen {'on' if mode != 4 else 'off'}")
        page.wait_for(settled, what, timeout=10)
        # And it stays so: no change of the browser's was still under way.
        frames = page.evaluate("racer.frames")
        page.wait_for(f"racer.frames > {frames} + 10", "ten page frames")
        if not page.evaluate(settled):
            raise PageError(f"{what}, but it did not stay so")


def blocks_diff(rows, width, height, picture, want, exact, skip=()):
    """Black around the picture; inside, device pixel (x, y) shows a frame pixel under it: the
    one its centre falls on where the scale is whole (`exact`), otherwise that one or a neighbour
    (the browser's sampling rounds its own way), never a blend of two."""
    x0, y0, w, h = picture
    reach = 0 if exact else 1
    for y in range(height):
        row = rows[y]
        inside_rows = y0 <= y < y0 + h
        fy = (2 * (y - y0) + 1) * H // (2 * h) if inside_rows else 0
        for x in range(width):
            if any(inside(r, x, y) for r in skip):
                continue
            if inside_rows and x0 <= x < x0 + w:
                fx = (2 * (x - x0) + 1) * W // (2 * w)
                if not any(row[x] == want[min(max(fy + dy, 0), H - 1) * W + min(max(fx + dx, 0), W - 1)]
                           for dy in range(-reach, reach + 1) for dx in range(-reach, reach + 1)):
                    return (f"device pixel ({x}, {y}) is #{row[x]:06x}, and no frame pixel at"
                            f" ({fx}, {fy}){' or beside it' if reach else ''} is")
            elif row[x] != 0:
                return f"device pixel ({x}, {y}) outside the picture is #{row[x]:06x}"
    return ""


CASES = {f.__name__: f for f in
         (selection_pages, race_start_and_move, display_modes, pause, ctrl_break,
          ctrl_break_countdown, browser_keys, hidden_page, no_test_object, pixel_ratios,
          full_screen_bursts, touch_pad, game_pad, game_pad_other_layout, replays, keys_guide,
          keys_guide_touch, play_again, share, file_handler, readable, viewer_speed,
          viewer_seek, viewer_step, viewer_end, damaged_files, kept_runs,
          controls_everywhere, touch_everything, replay_across_reload)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--frames", required=True)
    parser.add_argument("--program", help="the desktop program, which verifies replays")
    parser.add_argument("--runs", help="the folder of recorded runs")
    parser.add_argument("case", choices=sorted(CASES))
    args = parser.parse_args()
    ARGS.program = args.program
    ARGS.runs = args.runs
    ARGS.page = args.page
    if not os.path.exists(os.path.join(args.page, "passage-racer.js")):
        print(f"SKIP: no page in {args.page}: the web build is not configured "
              "(cmake --preset web && cmake --build --preset web; scripts/dev.sh test does both)")
        return 77
    expected = Expected(args.frames)
    with Page(args.page, 800, 600) as page:
        page.wait_until_running()
        try:
            CASES[args.case](page, expected)
        except PageError as error:
            print(f"FAILED {args.case}: {error}")
            return 1
    print(f"passed {args.case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
