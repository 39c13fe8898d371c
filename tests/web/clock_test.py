#!/usr/bin/env python3
"""The page's clock: the browser backend's clock source behind the game's clock, run under node
in time zones of whole, half and three-quarter hours.

    clock_test.py NODE WEB_CLOCK_CHECK_JS

The game must read the local time of day of its time zone, aligned to a calendar second, in
steps of 1/18.2 s, and its process clock must count real milliseconds. Exits 77 (a skip for
CTest) when the web build is missing.
"""

import datetime
import json
import os
import shutil
import struct
import subprocess
import sys
import zoneinfo

ZONES = ["UTC", "Pacific/Chatham", "America/St_Johns", "Asia/Kolkata"]


def single(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def second_of_day(calendar, zone):
    t = datetime.datetime.fromtimestamp(calendar, zoneinfo.ZoneInfo(zone))
    return t.hour * 3600 + t.minute * 60 + t.second


def check(node, script, zone):
    env = dict(os.environ, TZ=zone)
    out = subprocess.run([node, script], env=env, check=True, capture_output=True, text=True,
                         timeout=30).stdout
    got = json.loads(out)
    reading, start = got["reading"], got["startTimeOfDayMs"]
    calendar = got["calendarSeconds"]
    # Start-up aligned to the second whose local time it recorded: the last second read, or
    # the one before when the 300 ms of the check crossed into the next.
    seconds = {second_of_day(calendar, zone) * 1000, second_of_day(calendar - 1, zone) * 1000}
    if start not in seconds:
        return f"{zone}: start time of day {start} ms, want one of {sorted(seconds)}"
    ticks = round(reading * 18.2)
    if single(ticks / 18.2) != single(reading):
        return f"{zone}: {reading} is not a step of 1/18.2 s"
    since_start = (reading - start / 1000) % 86400
    if not 0.25 <= since_start <= 1.5:
        return f"{zone}: the clock reads {since_start:.3f} s after its start, want 0.3 s or so"
    elapsed = got["processAfter"] - got["processBefore"]
    if not 300 <= elapsed <= 1500:
        return f"{zone}: 300 ms of sleep took {elapsed} ms of process clock"
    return ""


def main():
    node, script = sys.argv[1:3]
    if not os.path.exists(script) or not shutil.which(node):
        print(f"SKIP: no {script}: the web build is not configured "
              "(cmake --preset web && cmake --build --preset web; scripts/dev.sh test does both)")
        return 77
    failures = [wrong for wrong in (check(node, script, zone) for zone in ZONES) if wrong]
    for wrong in failures:
        print(wrong)
    print("passed" if not failures else "FAILED")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
