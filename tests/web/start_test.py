#!/usr/bin/env python3
"""How the page starts: from a host with or without the isolation headers, without a network,
after a new build, as an installable app, every way the start can fail, and a host that holds
one of its files open.

    start_test.py --page FOLDER --cmake CMAKE CASE

Each case opens the page in a fresh headless Chromium profile. Broken pages are copies of the
built folder in a temporary folder. Exits 77 (a skip for CTest) when the page has not been built.
"""

import argparse
import hashlib
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from devtools import IsolatingHost, Page, PageError, StaticHost  # noqa: E402

WORKER_TEMPLATE = os.path.join(HERE, "..", "..", "app", "web", "service-worker.js.in")
WORKER_WRITER = os.path.join(HERE, "..", "..", "app", "web", "WriteServiceWorker.cmake")
CANNOT_START = "Passage Racer cannot start here."
STOPPED = "Passage Racer has stopped."
# A failure must show well within this; the page's own start takes a few seconds at most.
FAILURE_DEADLINE = 10.0


class Folder:
    """A copy of a page folder (in a temporary folder of its own unless `work` is given), to
    break or to change."""

    def __init__(self, source, work=None, name="page"):
        self.work = work or tempfile.mkdtemp(prefix="racer-start-")
        self.path = os.path.join(self.work, name)
        shutil.copytree(source, self.path)

    def file(self, name):
        return os.path.join(self.path, name)

    def read(self, name):
        with open(self.file(name), "rb") as f:
            return f.read()

    def write(self, name, data):
        with open(self.file(name), "wb") as f:
            f.write(data)

    def close(self):
        shutil.rmtree(self.work, ignore_errors=True)


def with_custom_section(wasm, name, payload):
    """The module with a custom section appended: still valid, and readable from the page."""
    def leb(n):
        out = bytearray()
        while True:
            byte, n = n & 0x7F, n >> 7
            out.append(byte | (0x80 if n else 0))
            if not n:
                return bytes(out)
    body = leb(len(name)) + name.encode() + payload
    return wasm + b"\x00" + leb(len(body)) + body


def rewrite_service_worker(cmake, folder):
    subprocess.run([cmake, f"-DPAGE_DIR={folder}", f"-DTEMPLATE={WORKER_TEMPLATE}", "-P",
                    WORKER_WRITER], check=True, capture_output=True)
    with open(os.path.join(folder, "service-worker.js")) as f:
        return re.search(r'const VERSION = "([0-9a-f]+)";', f.read()).group(1)


def kept_files(page):
    """The service worker's caches: {cache name: {file name: SHA-256 of the kept body}}."""
    return page.evaluate(
        "(async () => { const out = {}; for (const key of await caches.keys()) {"
        " const cache = await caches.open(key); out[key] = {};"
        " for (const request of await cache.keys()) {"
        "  const body = await (await cache.match(request)).arrayBuffer();"
        "  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', body));"
        "  out[key][request.url.split('/').pop()] ="
        "   Array.from(digest, b => b.toString(16).padStart(2, '0')).join(''); } }"
        " return out; })()")


def folder_digests(folder):
    return {name: hashlib.sha256(open(os.path.join(folder, name), "rb").read()).hexdigest()
            for name in os.listdir(folder) if name != "service-worker.js"}


def wait_until_kept(page, folder):
    """Until the service worker controls nothing yet but keeps every file of the folder."""
    want = len(folder_digests(folder))
    page.wait_for("(async () => { const r = await navigator.serviceWorker.getRegistration();"
                  " if (!r || !r.active || r.active.state !== 'activated') return false;"
                  " const keys = await caches.keys(); if (keys.length !== 1) return false;"
                  f" return (await (await caches.open(keys[0])).keys()).length === {want}; }})()",
                  "the service worker keeping the page's files")


def isolated_and_served(page):
    return page.evaluate("[crossOriginIsolated, !!navigator.serviceWorker.controller]")


def wait_for_words(page, title, what):
    """The page's visible text once it starts with `title`; fails after the failure deadline
    counted from the visit."""
    left = FAILURE_DEADLINE - (time.monotonic() - page.opened_at)
    text = page.wait_for(f"(() => {{ const t = document.body ? document.body.innerText.trim() : '';"
                         f" return t.startsWith({title!r}) && t; }})()", what,
                         timeout=max(left, 0.1))
    return text, time.monotonic() - page.opened_at


# The cases --------------------------------------------------------------------------------------

def offline(args):
    """After one visit, from either kind of host, the game starts with the host gone. A host
    without the headers costs one reload on the first visit, and none after."""
    for kind, reloads in (("sending the isolation headers", 0), ("sending no headers", 1)):
        folder = Folder(args.page)
        host = IsolatingHost(folder.path) if reloads == 0 else StaticHost(folder.path)
        try:
            with Page(None, 800, 600, host=host) as page:
                page.wait_until_running()
                if len(page.navigations) != 1 + reloads:
                    raise PageError(f"a host {kind}: the first visit went to {page.navigations}")
                wait_until_kept(page, folder.path)
                host.stop()
                seen = len(page.navigations)
                page.navigate()
                page.wait_until_running()
                if len(page.navigations) != seen + 1:
                    raise PageError(f"a host {kind}: the visit without a network reloaded")
                if isolated_and_served(page) != [True, True]:
                    raise PageError(f"a host {kind}: offline, isolated and served by the worker:"
                                    f" {isolated_and_served(page)}")
                print(f"  a host {kind}: runs after {reloads} reload(s), then without the host")
        finally:
            folder.close()


def update_settled(page, what):
    """The page's look for a newer build, once it has come to an end: "none", "kept" (one was
    found and could not be kept), "taken", or "host unreachable"."""
    return page.wait_for("globalThis.racerStart && !['none', 'checking'].includes(racerStart.update)"
                         " && racerStart.update", what, timeout=30)


def new_build(args):
    """A visit starts the kept build at once and looks for a newer one beside it: a new build
    on the host is taken, every file of it, and a player who has not pressed a key yet gets it
    at once with one reload; one who has gets it at the next visit. A host caught holding parts
    of two builds leaves the visit on the kept build, whole."""
    a = Folder(args.page)
    host = StaticHost(a.path)
    try:
        with Page(None, 800, 600, host=host) as page:
            page.wait_until_running()
            wait_until_kept(page, a.path)
            version_a = re.search(r'const VERSION = "([0-9a-f]+)";',
                                  a.read("service-worker.js").decode()).group(1)

            # Build B: every kind of file changed, and its own service worker.
            edit = Folder(a.path, work=a.work, name="page-b")
            b = edit.path
            edit.write("index.html", edit.read("index.html").replace(
                b"<head>", b'<head>\n<meta name="racer-build" content="B">', 1))
            edit.write("passage-racer.js",
                       edit.read("passage-racer.js") + b'\nglobalThis.racerBuildMark = "B";\n')
            # The thread's own script, where the toolchain makes one.
            if os.path.exists(edit.file("passage-racer.worker.js")):
                edit.write("passage-racer.worker.js",
                           edit.read("passage-racer.worker.js") + b"\n// build B\n")
            edit.write("passage-racer.wasm",
                       with_custom_section(edit.read("passage-racer.wasm"), "racer-build", b"B"))
            version_b = rewrite_service_worker(args.cmake, b)

            # Half replaced: B's page and worker, A's module. The new worker refuses to keep
            # it, and the visit runs A as kept.
            half = os.path.join(a.work, "page-half")
            shutil.copytree(b, half)
            shutil.copy(a.file("passage-racer.wasm"), os.path.join(half, "passage-racer.wasm"))
            os.rename(a.path, os.path.join(a.work, "page-a"))
            os.rename(half, a.path)
            seen = len(page.navigations)
            page.navigate()
            page.wait_until_running()
            outcome = update_settled(page, "the look for a newer build on a half-replaced host")
            build = page.running_build()
            kept = kept_files(page)
            if build != {"script": None, "module": None} or list(kept) != [f"passage-racer-{version_a}"]:
                raise PageError(f"a half-replaced host: the visit ran {build} with {list(kept)} kept")
            if outcome != "kept" or len(page.navigations) != seen + 1:
                raise PageError(f"a half-replaced host: the newer build was {outcome!r}, and the"
                                f" visit went to {page.navigations[seen:]}")

            # The whole of B, to a player who has not started yet: the visit starts A at once
            # (the kept build), then reloads into B.
            shutil.rmtree(a.path)
            os.rename(b, a.path)
            seen = len(page.navigations)
            page.navigate()
            page.wait_for_navigation(seen + 1, "the reload into the new build")
            page.wait_for("globalThis.racer !== undefined && racer.changes > 0 &&"
                          " document.querySelector('meta[name=racer-build]') !== null",
                          "the new build's first picture")
            build = page.running_build()
            if build != {"script": "B", "module": "B"}:
                raise PageError(f"after the new build: running {build}")
            if len(page.navigations) != seen + 2:
                raise PageError(f"the new build took {len(page.navigations) - seen - 1} reloads")
            kept = kept_files(page)
            want = {f"passage-racer-{version_b}": folder_digests(a.path)}
            if kept != want:
                raise PageError(f"kept after the new build: {kept}, want {want}")
            if isolated_and_served(page) != [True, True]:
                raise PageError("the new build is not isolated and served by its worker")
            print(f"  build {version_a} kept whole past a half-replaced host, then build"
                  f" {version_b} in {len(page.navigations) - seen - 1} reload(s)")

            # Build C, on a host that holds the service worker's script open: the visit starts
            # B at once all the same. The player presses a key before C comes, so C waits for
            # the next visit, which starts it without a reload.
            edit = Folder(a.path, work=a.work, name="page-c")
            edit.write("passage-racer.js",
                       edit.read("passage-racer.js") + b'\nglobalThis.racerBuildMark = "C";\n')
            with open(os.path.join(args.page, "passage-racer.wasm"), "rb") as built:
                edit.write("passage-racer.wasm",
                           with_custom_section(built.read(), "racer-build", b"C"))
            version_c = rewrite_service_worker(args.cmake, edit.path)
            host.hold("service-worker.js")
            shutil.rmtree(a.path)
            os.rename(edit.path, a.path)
            seen = len(page.navigations)
            page.navigate()
            page.wait_until_running()
            if page.running_build() != {"script": "B", "module": "B"} or \
                    page.evaluate("racerStart.update") != "checking":
                raise PageError(f"with the host holding the worker's script: the visit ran"
                                f" {page.running_build()} after the look for a newer build came"
                                f" to {page.evaluate('racerStart.update')!r}")
            page.press("6")
            page.wait_for("racer.keys > 0", "the player's key")
            host.release()
            outcome = update_settled(page, "build C taken beside the game")
            if outcome != "taken" or len(page.navigations) != seen + 1:
                raise PageError(f"build C was {outcome!r} beside a started game, the visit went to"
                                f" {page.navigations[seen:]}")
            page.navigate()
            page.wait_until_running()
            if page.running_build() != {"script": "C", "module": "C"} or \
                    len(page.navigations) != seen + 2:
                raise PageError(f"the visit after build C was taken ran {page.running_build()},"
                                f" going to {page.navigations[seen:]}")
            print(f"  build {version_c} found beside a started game, whose start waited for no"
                  " held worker script, and run at the next visit without a reload")
    finally:
        a.close()


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", head[16:24])


def installable(args):
    """The manifest as Chromium reads it, its icons, and no reason against installing."""
    with Page(args.page, 800, 600) as page:
        page.wait_until_running()
        found = page.call("Page.getAppManifest")
        if found.get("errors"):
            raise PageError(f"the manifest has errors: {found['errors']}")
        manifest = found.get("manifest") or {}
        want = {"name": "Passage Racer", "display": "kFullscreen", "orientation": "LANDSCAPE",
                "backgroundColor": "rgba(0,0,0,1)", "themeColor": "rgba(0,0,0,1)"}
        got = {key: manifest.get(key) for key in want}
        short_name = json.loads(found["data"]).get("short_name", "")
        if got != want or not 0 < len(short_name) <= 12:
            raise PageError(f"the manifest reads {manifest}, short name {short_name!r}")
        sizes = set()
        for icon in manifest.get("icons", []):
            name = icon["url"].rsplit("/", 1)[1]
            width, height = png_size(os.path.join(args.page, name))
            if icon.get("sizes") != f"{width}x{height}" or icon.get("type") != "image/png":
                raise PageError(f"{name} is {width}x{height}, the manifest says {icon}")
            sizes.add(width)
        if not {192, 512} <= sizes:
            raise PageError(f"the manifest's icons are {sorted(sizes)} pixels wide")
        # Chromium judges once the page has settled; its verdict is polled until it is clean.
        deadline = time.monotonic() + 20
        while True:
            errors = page.call("Page.getInstallabilityErrors")["installabilityErrors"]
            if not errors:
                break
            if time.monotonic() > deadline:
                raise PageError(f"Chromium would not install the page: {errors}")
            time.sleep(0.1)
        print(f"  {manifest['name']} ({short_name}), icons {sorted(sizes)}: installable")


def truncated(name):
    def prepare(folder):
        data = folder.read(name)
        folder.write(name, data[:len(data) // 2])
    return prepare


def removed(name):
    def remove(folder):
        os.remove(folder.file(name))
    remove.removes = name
    return remove


def one_byte_changed(name):
    def prepare(folder):
        data = bytearray(folder.read(name))
        data[len(data) // 2] ^= 1
        folder.write(name, bytes(data))
    return prepare


def untouched(folder):
    pass


ISOLATING, PLAIN, TYPED = "isolating", "plain", "isolating, with wrong types"


def what_removes(prepare):
    """The file name that a `removed` preparation takes away, or ""."""
    return getattr(prepare, "removes", "")

# What goes wrong, how the folder or the browser is broken, by which host, and the words the
# page must show: the first line is the title, the second names the cause.
FAILURES = [
    ("the main script missing", removed("passage-racer.js"), ISOLATING, {},
     ["passage-racer.js is missing", "404"]),
    ("the main script cut short", truncated("passage-racer.js"), ISOLATING, {},
     ["passage-racer.js is damaged", "SyntaxError"]),
    ("the thread's script missing", removed("passage-racer.worker.js"), ISOLATING, {},
     ["passage-racer.worker.js is missing", "404"]),
    ("the module missing", removed("passage-racer.wasm"), ISOLATING, {},
     ["passage-racer.wasm is missing", "404"]),
    ("the module cut short", truncated("passage-racer.wasm"), ISOLATING, {},
     ["passage-racer.wasm is damaged", "CompileError"]),
    # A page runs a main script of any text type, but a thread script of the game's own takes
    # only JavaScript. A thread started from the main script itself is up to the browser:
    # where it takes the script, the game must simply start.
    ("the main script as text/plain", untouched, TYPED,
     {"types": {"passage-racer.js": "text/plain"}, "thread_script_only": True},
     ["passage-racer.js came as text/plain"]),
    ("no WebAssembly", untouched, ISOLATING, {"before_load": ["delete globalThis.WebAssembly;"]},
     ["no WebAssembly"]),
    ("no shared memory", untouched, ISOLATING,
     {"before_load": ["delete globalThis.SharedArrayBuffer;"]}, ["SharedArrayBuffer"]),
    ("opened as a file", untouched, ISOLATING, {"file": True}, ["opened as a file"]),
    # The page's own script, or a module it takes in, gone from the host.
    ("the page's script missing", removed("page-keys.js"), ISOLATING, {},
     ["page-start.js", "did not run"]),
    # A host without the headers: the service worker's view of the same faults.
    ("no service worker and no headers", untouched, PLAIN,
     {"before_load": ["delete Navigator.prototype.serviceWorker;"]},
     ["no service worker", "Cross-Origin-Embedder-Policy"]),
    ("the service worker kept from the page", untouched, PLAIN,
     {"calls": [("Network.enable", {}), ("Network.setBypassServiceWorker", {"bypass": True})]},
     ["does not serve this page"]),
    ("the service worker's script missing", removed("service-worker.js"), PLAIN, {},
     ["service worker", "did not start", "404"]),
    ("the module missing, no headers", removed("passage-racer.wasm"), PLAIN, {},
     ["passage-racer.wasm is missing", "404"]),
    ("the module changed, no headers", one_byte_changed("passage-racer.wasm"), PLAIN, {},
     ["passage-racer.wasm on the host is not this build's"]),
    ("the main script as text/plain, no headers", untouched, PLAIN,
     {"types": {"passage-racer.js": "text/plain"}}, ["passage-racer.js came as text/plain"]),
]


def starts_unless_told(page, what, wrong):
    """For a fault that this browser may forgive: True when the page tells it (as a failure to
    check), False when the game started instead (noted) or neither happened (a fault)."""
    try:
        page.wait_for("globalThis.racer !== undefined && racer.changes > 0 ||"
                      " (e => e !== null && !e.hidden)(document.getElementById('failure'))",
                      f"the game or its failure, {what}")
    except PageError as error:
        wrong.append(f"{what}: {error}; the page shows {page.shown_text()!r}")
        return False
    if page.evaluate("document.getElementById('failure').hidden"):
        print(f"  {what}: this browser takes the script for the game's thread as it is, and the"
              " game starts")
        return False
    return True


def failures(args):
    """Each way the start can fail shows its cause on the page within a few seconds, after one
    reload at most."""
    wrong = []
    for what, prepare, kind, extra, words in FAILURES:
        # A toolchain that starts the game's thread from the main script makes no thread script.
        if "passage-racer.worker.js" in what_removes(prepare) and \
                not os.path.exists(os.path.join(args.page, "passage-racer.worker.js")):
            print(f"  {what}: this build has no thread script of its own")
            continue
        own_thread_script = os.path.exists(os.path.join(args.page, "passage-racer.worker.js"))
        folder = Folder(args.page)
        try:
            prepare(folder)
            if kind == ISOLATING:
                host = IsolatingHost(folder.path)
            else:
                host = StaticHost(folder.path, isolating=kind == TYPED, types=extra.get("types"))
            url = "file://" + folder.file("index.html") if extra.get("file") else None
            with Page(None, 800, 600, host=host, before_load=extra.get("before_load", ()),
                      calls=extra.get("calls", ()), url=url) as page:
                if extra.get("thread_script_only") and not own_thread_script:
                    if not starts_unless_told(page, what, wrong):
                        continue
                try:
                    text, after = wait_for_words(page, CANNOT_START, what)
                except PageError as error:
                    wrong.append(f"{what}: {error}; the page shows {page.shown_text()!r}")
                    continue
                lines = text.splitlines()
                cause = lines[1] if len(lines) > 1 else ""
                missing = [w for w in words if w not in cause]
                if missing or len(lines) != 3:
                    wrong.append(f"{what}: the page says {text!r}, without {missing}")
                elif len(page.navigations) > 2:
                    wrong.append(f"{what}: {len(page.navigations) - 1} reloads")
                elif page.evaluate("document.getElementById('screen').checkVisibility()"):
                    wrong.append(f"{what}: the game's picture is still shown")
                else:
                    print(f"  {what}: after {after:.1f} s, {len(page.navigations) - 1} reload(s):"
                          f" {cause}")
        finally:
            folder.close()
    if wrong:
        raise PageError("\n  ".join([f"{len(wrong)} of {len(FAILURES)} failures untold:"] + wrong))


def localhost(args):
    """The page's server answers under localhost too, which browsers allow service workers: the
    page opened there starts, isolated, and its service worker keeps the files."""
    host = IsolatingHost(args.page)
    url = host.url.replace("//127.0.0.1:", "//localhost:", 1)
    with Page(None, 800, 600, host=host, url=url) as page:
        page.wait_until_running()
        wait_until_kept(page, args.page)
        if not page.evaluate("crossOriginIsolated && location.hostname === 'localhost'"):
            raise PageError(f"opened at {url}, the page runs at {page.evaluate('location.href')}"
                            " without isolation")
        print(f"  {url}: the game runs, isolated, and its files are kept")


# The page's own wait before it calls a file stalled (STALL_SECONDS in index.html).
STALL_S = 6
# A file held open by the host, which host (one that sends the isolation headers, so that the
# page fetches the game itself, or one that sends none, so that the service worker fetches it
# on a first visit), how many bytes go out before the hold (None: not even the headers), and
# whether the player presses Retry, which asks for the file again.
STALLS = [
    ("passage-racer.js", "isolating", None, False),
    ("passage-racer.wasm", "isolating", 50000, False),
    ("passage-racer.worker.js", "isolating", None, False),
    ("service-worker.js", "plain", None, False),
    ("passage-racer.wasm", "plain", 50000, True),
]


def stalls(args):
    """A host that takes the request for one of the page's files and holds it: the loading line
    names the file a few seconds on, with a Retry button, and the page starts by itself once the
    file comes."""
    for name, kind, first, press_retry in STALLS:
        if name == "passage-racer.worker.js" and not os.path.exists(os.path.join(args.page, name)):
            print(f"  {name}: this build has no thread script of its own")
            continue
        what = f"{name} held by a host sending {'the' if kind == 'isolating' else 'no'} headers"
        host = StaticHost(args.page, isolating=kind == "isolating", held={name: first})
        with Page(None, 800, 600, host=host) as page:
            page.wait_for("(e => e && e.textContent.startsWith('Loading Passage Racer'))"
                          "(document.getElementById('loading-line'))", f"{what}: the loading line")
            page.wait_for(f"globalThis.racerStart && racerStart.stalled === {name!r}",
                          f"{what}: the stall told", timeout=STALL_S + 15)
            after = time.monotonic() - page.opened_at
            said = page.evaluate("document.getElementById('loading-line').textContent")
            retry = page.evaluate("!document.getElementById('loading-retry').hidden")
            want = [f"{name} is not arriving", "host or the network is slow"]
            if first:
                want.append(f"({round(first / 1000)} of "
                            f"{round(os.path.getsize(os.path.join(args.page, name)) / 1000)} KB")
            missing = [w for w in want if w not in said]
            if missing or not retry or after < STALL_S:
                raise PageError(f"{what}: after {after:.1f} s the page says {said!r} (Retry shown:"
                                f" {retry}), without {missing}")
            print(f"  {what}: after {after:.1f} s: {said}")
            if press_retry:
                asked = host.requests(name)
                page.evaluate("document.getElementById('loading-retry').click()")
                page.wait_for(f"!racerStart.stalled", f"{what}: the stall no longer told after Retry")
                deadline = time.monotonic() + 10
                while host.requests(name) <= asked:
                    if time.monotonic() > deadline:
                        raise PageError(f"{what}: Retry asked the host for nothing")
                    time.sleep(0.05)
            host.release()
            page.wait_until_running(timeout=30)
            if not page.evaluate("document.getElementById('loading').hidden"):
                raise PageError(f"{what}: the loading line stays over the game")
            print(f"    once it comes, the game starts by itself"
                  f"{' (after Retry asked for it again)' if press_retry else ''}")


def runtime_abort(args):
    """An abort of the running game's runtime ends the game with a line that says so."""
    with Page(args.page, 800, 600) as page:
        page.wait_until_running()
        page.opened_at = time.monotonic()
        page.evaluate("setTimeout(() => racer.abortRuntime('a test stops the runtime'), 0); true")
        text, after = wait_for_words(page, STOPPED, "the runtime's abort")
        if "a test stops the runtime" not in text or "Reload" not in text:
            raise PageError(f"after the abort the page says {text!r}")
        print(f"  after {after:.1f} s: {text.splitlines()[1]}")


CASES = {f.__name__: f for f in (offline, new_build, installable, failures, runtime_abort,
                                  stalls, localhost)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("case", choices=sorted(CASES))
    args = parser.parse_args()
    if not os.path.exists(os.path.join(args.page, "passage-racer.js")):
        print(f"SKIP: no page in {args.page}: the web build is not configured "
              "(cmake --preset web && cmake --build --preset web; scripts/dev.sh test does both)")
        return 77
    args.page = os.path.abspath(args.page)
    try:
        CASES[args.case](args)
    except PageError as error:
        print(f"FAILED {args.case}: {error}")
        return 1
    print(f"passed {args.case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
