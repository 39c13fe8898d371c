"""The page in a real headless Chromium, driven through the DevTools protocol.

Starts the page's server and a browser with a fresh profile, both by process id, and ends both
by the same ids. Every wait is on a condition the page reports, with a deadline.
"""

import base64
import http.server
import json
import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import urllib.request

import websocket

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "..", "..", "scripts", "serve-web.py")

WIDTH, HEIGHT = 320, 200

# Key presses as the browser's KeyboardEvent carries them: key, code, Windows key code, text.
KEYS = {
    "2": ("2", "Digit2", 50, "2"),
    "4": ("4", "Digit4", 52, "4"),
    "6": ("6", "Digit6", 54, "6"),
    "8": ("8", "Digit8", 56, "8"),
    " ": (" ", "Space", 32, " "),
    "Enter": ("Enter", "Enter", 13, "\r"),
    "Pause": ("Pause", "Pause", 19, ""),
    "ArrowRight": ("ArrowRight", "ArrowRight", 39, ""),
    "ArrowLeft": ("ArrowLeft", "ArrowLeft", 37, ""),
    "Home": ("Home", "Home", 36, ""),
    "End": ("End", "End", 35, ""),
    "-": ("-", "Minus", 189, "-"),
    "+": ("+", "Equal", 187, "+"),
    ".": (".", "Period", 190, "."),
    "F5": ("F5", "F5", 116, ""),
    "F1": ("F1", "F1", 112, ""),
    "Escape": ("Escape", "Escape", 27, ""),
    "Tab": ("Tab", "Tab", 9, ""),
    "Shift": ("Shift", "ShiftLeft", 16, ""),
}
ALT, CTRL, META, SHIFT = 1, 2, 4, 8


class PageError(AssertionError):
    pass


def find_browser():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    raise PageError("no Chromium on PATH")


class IsolatingHost:
    """The project's server, scripts/serve-web.py: it sends the cross-origin isolation headers."""

    def __init__(self, folder):
        self.server = subprocess.Popen(
            ["python3", SERVER, folder, "--port", "0"],
            stdout=subprocess.PIPE, text=True)
        self.url = self.server.stdout.readline().strip()
        if not self.url.startswith("http://127.0.0.1:"):
            self.stop()
            raise PageError(f"the server did not start: {self.url!r}")

    def stop(self):
        stop_process(self.server)


# The longest a test host holds a request open: a test that forgets to release one ends anyway.
HOLD_LIMIT_S = 60.0


class StaticHost:
    """A static host as most are: it serves a folder's files with their usual content types
    (or those given in `types`, by file name) and no headers of its own, unless `isolating`
    adds the two cross-origin isolation headers.

    A stalled or slow host: each file named in `held` is held open until `release()` (at most
    HOLD_LIMIT_S): with None, the request is taken and nothing is answered; with a number, the
    headers and that many bytes of the body go out first. `delay` holds every answer that many
    seconds (an attribute, which may change between visits). `asked` counts the requests for
    each file."""

    def __init__(self, folder, isolating=False, types=None, held=None, delay=0.0):
        types = dict(types or {})
        self.held = held = dict(held or {})
        self.released = threading.Event()
        self.delay = delay
        self.asked = {}
        self.lock = threading.Lock()
        host = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                              ".js": "text/javascript", ".wasm": "application/wasm",
                              ".webmanifest": "application/manifest+json"}

            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=folder, **kwargs)

            def guess_type(self, path):
                return types.get(os.path.basename(path)) or super().guess_type(path)

            def end_headers(self):
                if isolating:
                    self.send_header("Cross-Origin-Opener-Policy", "same-origin")
                    self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
                super().end_headers()

            def log_message(self, format, *args):
                pass

            def file_name(self):
                return self.path.split("?", 1)[0].lstrip("/") or "index.html"

            def send_head(self):
                name = self.file_name()
                with host.lock:
                    host.asked[name] = host.asked.get(name, 0) + 1
                if host.delay:
                    host.released.wait(host.delay)
                if name in held and held[name] is None:
                    host.released.wait(HOLD_LIMIT_S)
                return super().send_head()

            def copyfile(self, source, outputfile):
                first = held.get(self.file_name())
                if first is not None:
                    outputfile.write(source.read(first))
                    outputfile.flush()
                    host.released.wait(HOLD_LIMIT_S)
                super().copyfile(source, outputfile)

        class Server(http.server.ThreadingHTTPServer):
            daemon_threads = True

            # A browser that drops a connection it no longer needs is no fault of the page.
            def handle_error(self, request, client_address):
                pass

        self.server = Server(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def hold(self, name, first=None):
        """Holds `name` open from now on, as `held` does, until the next release()."""
        self.released.clear()
        self.held[name] = first

    def release(self):
        """Answers what is held, and every request from now on at once."""
        self.released.set()

    def requests(self, name):
        with self.lock:
            return self.asked.get(name, 0)

    def stop(self):
        self.released.set()
        if self.thread is not None:
            self.server.shutdown()
            self.server.server_close()
            self.thread.join()
            self.thread = None


def stop_process(process):
    if process is not None and process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def with_hooks(url):
    """The address with the query that makes the page define its test object."""
    return url + ("&" if "?" in url else "?") + "hooks"


class Page:
    """A served page folder open in headless Chromium.

    `host` serves the folder: the project's own server unless a test gives another. Each of
    `before_load` runs in every new document before the page's scripts, and each (method,
    params) of `calls` is sent before the first visit. `url` opens another address than the
    host's (a file: address, say)."""

    def __init__(self, folder, width=1280, height=800, host=None, before_load=(), calls=(),
                 url=None):
        self.host = None
        self.browser = None
        self.profile = tempfile.mkdtemp(prefix="racer-page-")
        self.socket = None
        self.next_id = 0
        # The page's console errors and uncaught exceptions, for a failure to show.
        self.troubles = []
        # The addresses the page's own frame went to: the first visit and every reload.
        self.navigations = []
        # The sessions of the targets attached to the page (its workers), once asked for with
        # Target.setAutoAttach: (sessionId, targetInfo).
        self.attached = []
        # The file inputs whose chooser the page opened, once asked for with
        # Page.setInterceptFileChooserDialog: their backend node ids.
        self.file_choosers = []
        try:
            self.host = host if host is not None else IsolatingHost(folder)
            self.url = url or self.host.url
            self._start(width, height, before_load, calls)
        except BaseException:
            self.close()
            raise

    def _start(self, width, height, before_load, calls):
        log = open(os.path.join(self.profile, "browser.log"), "w+")
        self.browser = subprocess.Popen(
            [find_browser(), "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--disable-extensions", "--mute-audio", f"--window-size={width},{height}",
             f"--user-data-dir={self.profile}", "--remote-debugging-port=0", "about:blank"],
            stdout=subprocess.DEVNULL, stderr=log)
        # The browser names its DevTools port in a file of the profile once it listens.
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.monotonic() + 30
        while not os.path.exists(port_file) or os.path.getsize(port_file) == 0:
            if self.browser.poll() is not None or time.monotonic() > deadline:
                log.seek(0)
                raise PageError("the browser did not start:\n" + log.read()[-2000:])
            time.sleep(0.05)
        port = int(open(port_file).read().split()[0])
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list", timeout=10) as reply:
            targets = json.load(reply)
        page = next(t for t in targets if t["type"] == "page")
        self.socket = websocket.create_connection(
            page["webSocketDebuggerUrl"], timeout=30, suppress_origin=True)
        self.call("Page.enable")
        self.call("Runtime.enable")
        self.call("Log.enable")
        for source in before_load:
            self.call("Page.addScriptToEvaluateOnNewDocument", source=source)
        for method, params in calls:
            self.call(method, **params)
        self.navigate()

    def navigate(self, url=None, hooks=True):
        """Opens the page's address (or `url`) in the tab, as a player typing it would."""
        self.opened_at = time.monotonic()
        self.opened_at_ms = time.time() * 1000
        # The address asks the page for the counters that the tests read (its `racer` object);
        # the page is otherwise the shipped one.
        target = url or self.url
        self.call("Page.navigate", url=with_hooks(target) if hooks else target)

    def close(self):
        if self.socket is not None:
            try:
                self.socket.close()
            except Exception:
                pass
        stop_process(self.browser)
        if self.host is not None:
            self.host.stop()
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # The protocol ---------------------------------------------------------------------------

    def call(self, method, session=None, **params):
        """Sends a command to the page, or to the attached target of `session`, and returns
        its result."""
        self.next_id += 1
        ident = self.next_id
        command = {"id": ident, "method": method, "params": params}
        if session is not None:
            command["sessionId"] = session
        self.socket.send(json.dumps(command))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == ident:
                if "error" in message:
                    raise PageError(f"{method}: {message['error']}")
                return message.get("result", {})
            self._note_event(message)

    def _note_event(self, message):
        params = message.get("params", {})
        method = message.get("method")
        if method == "Runtime.exceptionThrown":
            details = params["exceptionDetails"]
            text = details.get("exception", {}).get("description") or details.get("text", "")
            self.troubles.append(f"uncaught: {text}")
        elif method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "assert"):
            args = [str(a.get("value", a.get("description", ""))) for a in params.get("args", [])]
            self.troubles.append("console: " + " ".join(args))
        elif method == "Page.fileChooserOpened":
            self.file_choosers.append(params["backendNodeId"])
        elif method == "Target.attachedToTarget":
            self.attached.append((params["sessionId"], params["targetInfo"]))
        elif method == "Page.frameNavigated" and not params["frame"].get("parentId"):
            self.navigations.append(params["frame"]["url"])
        elif method == "Log.entryAdded" and params["entry"].get("level") == "error":
            entry = params["entry"]
            self.troubles.append(f"browser: {entry.get('text', '')} {entry.get('url', '')}".strip())

    def wait_for_navigation(self, seen, what, timeout=20.0):
        """Reads the browser's events, asking nothing of the page meanwhile, until the page's
        frame has gone to more addresses than `seen` (a reload the page made itself)."""
        deadline = time.monotonic() + timeout
        self.socket.settimeout(0.5)
        try:
            while len(self.navigations) <= seen:
                if time.monotonic() > deadline:
                    raise PageError(f"waited {timeout} s for {what}")
                try:
                    self._note_event(json.loads(self.socket.recv()))
                except websocket.WebSocketTimeoutException:
                    continue
        finally:
            self.socket.settimeout(30)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=True)
        if "exceptionDetails" in result:
            raise PageError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_for(self, expression, what, timeout=20.0, interval=0.02):
        """The expression's value once it is truthy; fails after `timeout` seconds."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                said = "".join(f"\n  {line}" for line in self.troubles[-10:])
                raise PageError(f"waited {timeout} s for {what}"
                                + (f"; the page reported:{said}" if said else ""))
            time.sleep(interval)

    # The game's page ------------------------------------------------------------------------

    def wait_until_running(self, timeout=20.0):
        self.wait_for("globalThis.racer !== undefined && racer.changes > 0",
                      "the first picture", timeout=timeout)

    def running_build(self):
        """Whatever the game's own objects say about the build that runs: the script's and the
        module's marks, where a test put some in (see start_test.py)."""
        return self.evaluate(
            "({script: globalThis.racerBuildMark || null,"
            " module: !globalThis.racer || !racer.wasmModule ? null :"
            " WebAssembly.Module.customSections(racer.wasmModule, 'racer-build')"
            ".map(b => new TextDecoder().decode(b))[0] || null})")

    def shown_text(self):
        """The page's text as the player sees it (hidden elements left out)."""
        return self.evaluate("document.body ? document.body.innerText : ''").strip()

    def press(self, name, modifiers=0):
        key, code, vk, text = KEYS[name]
        down = {"type": "keyDown" if text else "rawKeyDown", "key": key, "code": code,
                "windowsVirtualKeyCode": vk, "nativeVirtualKeyCode": vk, "modifiers": modifiers}
        if text and not modifiers & (CTRL | ALT):
            down["text"] = text
        self.call("Input.dispatchKeyEvent", **down)
        self.call("Input.dispatchKeyEvent", type="keyUp", key=key, code=code,
                  windowsVirtualKeyCode=vk, nativeVirtualKeyCode=vk, modifiers=modifiers)

    def press_modifier(self, name, modifier_bit, then, then_modifiers):
        """Holds a modifier while `then` goes down, as a person types Ctrl+Pause or Alt+Enter."""
        code = {"Control": ("ControlLeft", 17), "Alt": ("AltLeft", 18)}[name]
        self.call("Input.dispatchKeyEvent", type="rawKeyDown", key=name, code=code[0],
                  windowsVirtualKeyCode=code[1], modifiers=modifier_bit)
        self.press(then, then_modifiers)
        self.call("Input.dispatchKeyEvent", type="keyUp", key=name, code=code[0],
                  windowsVirtualKeyCode=code[1], modifiers=0)

    def canvas_frame(self):
        """The canvas's 320x200 pixels as 0xRRGGBB values, row by row."""
        text = self.evaluate(
            "(() => { const d = racer.context.getImageData(0, 0, 320, 200).data;"
            " let s = ''; for (let i = 0; i < d.length; i += 4)"
            " s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);"
            " return btoa(s); })()")
        raw = base64.b64decode(text)
        return [raw[i] << 16 | raw[i + 1] << 8 | raw[i + 2] for i in range(0, len(raw), 3)]

    def screenshot_rgb(self):
        """The whole viewport as (width, height, rows of 0xRRGGBB), from the browser's own capture."""
        png = base64.b64decode(self.call("Page.captureScreenshot", format="png",
                                         optimizeForSpeed=True)["data"])
        return decode_png(png)


def decode_png(data):
    """A minimal decoder for the browser's 8-bit RGB/RGBA, non-interlaced screenshots."""
    import struct
    import zlib
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, width, height, kind = 8, b"", 0, 0, 0
    while pos < len(data):
        length, chunk = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if chunk == b"IHDR":
            width, height, depth, kind, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and kind in (2, 6) and interlace == 0
        elif chunk == b"IDAT":
            idat += body
        pos += 12 + length
    channels = 4 if kind == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        filt, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride if filt != 0 else 0):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if filt == 1:
                line[i] = (line[i] + a) & 255
            elif filt == 2:
                line[i] = (line[i] + b) & 255
            elif filt == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif filt == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([line[x * channels] << 16 | line[x * channels + 1] << 8 | line[x * channels + 2]
                     for x in range(width)])
        previous = line
    return width, height, rows
