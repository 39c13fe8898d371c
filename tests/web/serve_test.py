#!/usr/bin/env python3
"""scripts/serve-web.py: it serves its folder and nothing else, to its own address only, and
every wrong start or request gets one line or an error answer, never a traceback.

    serve_test.py
"""

import os
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "..", "..", "scripts", "serve-web.py")


def start(*args):
    return subprocess.Popen([sys.executable, SERVER, *args], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def exchange(port, raw, timeout=10):
    """Sends raw bytes and reads the whole answer (the server closes or says Connection: close)."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as connection:
        connection.sendall(raw)
        connection.shutdown(socket.SHUT_WR)
        answer = b""
        while True:
            data = connection.recv(65536)
            if not data:
                return answer
            answer += data


def status_of(answer):
    line = answer.split(b"\r\n", 1)[0].decode("latin-1")
    parts = line.split(" ")
    return int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else None


class Served(unittest.TestCase):
    """One server on a folder that has everything a server must not hand out."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="racer-serve-")
        page = os.path.join(cls.work, "page")
        outside = os.path.join(cls.work, "outside")
        os.makedirs(os.path.join(page, "sub"))
        os.makedirs(os.path.join(page, ".hidden"))
        os.makedirs(outside)
        files = {
            "page/index.html": "<!doctype html><title>index</title>",
            "page/game.js": "the game's script",
            "page/game.wasm": "\0asm",
            "page/sub/file.txt": "inside a folder without index.html",
            "page/.secret": "a dotfile",
            "page/.hidden/note.txt": "in a dot folder",
            "outside/secret.txt": "beyond the folder",
        }
        for name, text in files.items():
            with open(os.path.join(cls.work, name), "w") as out:
                out.write(text)
        links = {
            "page/inner-link.js": "game.js",
            "page/out-link.txt": "../outside/secret.txt",
            "page/out-folder": "../outside",
            "page/to-dotfile.txt": ".secret",
            "page/to-root": "/",
        }
        for name, target in links.items():
            os.symlink(target, os.path.join(cls.work, name))
        cls.server = start(page, "--port", "0")
        ready, _, _ = select.select([cls.server.stdout], [], [], 15)
        cls.address = cls.server.stdout.readline().strip() if ready else ""
        if not cls.address.startswith("http://127.0.0.1:"):
            stop(cls.server)
            raise AssertionError(f"the server printed {cls.address!r} first")
        cls.port = int(cls.address.rsplit(":", 1)[1].strip("/"))
        cls.host = f"127.0.0.1:{cls.port}"
        # Printed with the first, so already read into the pipe's buffer.
        cls.second_address = cls.server.stdout.readline().strip()

    @classmethod
    def tearDownClass(cls):
        stop(cls.server)
        errors = cls.server.stderr.read()
        shutil.rmtree(cls.work, ignore_errors=True)
        if "Traceback" in errors:
            raise AssertionError("the server printed a traceback:\n" + errors)

    def get(self, path, host=None, method="GET"):
        host = self.host if host is None else host
        raw = f"{method} {path} HTTP/1.1\r\nHost: {host}\r\nConnection: close\r\n\r\n"
        return exchange(self.port, raw.encode("latin-1"))

    def test_page_files_with_isolation_headers(self):
        for path, body, kind in (("/", b"<!doctype html><title>index</title>", "text/html"),
                                 ("/index.html", b"<!doctype html><title>index</title>", "text/html"),
                                 ("/game.js", b"the game's script", "text/javascript"),
                                 ("/game.wasm", b"\0asm", "application/wasm"),
                                 ("/game.js?v=1", b"the game's script", "text/javascript"),
                                 ("/inner-link.js", b"the game's script", "text/javascript"),
                                 ("/sub/file.txt", b"inside a folder without index.html",
                                  "text/plain")):
            with self.subTest(path=path):
                answer = self.get(path)
                head, _, got = answer.partition(b"\r\n\r\n")
                self.assertEqual(status_of(answer), 200, answer[:200])
                self.assertEqual(got, body)
                for header in (b"cross-origin-opener-policy: same-origin",
                               b"cross-origin-embedder-policy: require-corp",
                               b"content-type: " + kind.encode()):
                    self.assertIn(header, head.lower())

    def test_nothing_outside_the_folder_and_no_dotfile(self):
        for path in ("/out-link.txt", "/out-folder/secret.txt", "/out-folder/", "/to-root/etc/passwd",
                     "/../outside/secret.txt", "/%2e%2e/outside/secret.txt",
                     "/sub/..%2f..%2foutside/secret.txt", "/.secret", "/.hidden/note.txt",
                     "/%2esecret", "/to-dotfile.txt", "/missing.js", "//example.org/",
                     "//example.org"):
            with self.subTest(path=path):
                answer = self.get(path)
                self.assertEqual(status_of(answer), 404, answer[:200])
                self.assertNotIn(b"beyond the folder", answer)
                self.assertNotIn(b"dotfile", answer)
                self.assertNotIn(b"root:", answer)

    def test_no_listing(self):
        answer = self.get("/sub/")
        self.assertEqual(status_of(answer), 404)
        self.assertNotIn(b"file.txt", answer)
        # A folder named without its slash is sent to the slash, and lists nothing there either.
        answer = self.get("/sub")
        self.assertEqual(status_of(answer), 301)
        self.assertIn(b"Location: /sub/\r\n", answer)

    def test_localhost_too(self):
        """localhost is an address that browsers allow service workers, as 127.0.0.1 is: the
        server names it second and answers for it, and over IPv6 where it listens there."""
        self.assertEqual(self.second_address, f"http://localhost:{self.port}/")
        self.assertIn(b"<title>index</title>", self.get("/", host=f"localhost:{self.port}"))
        try:
            with socket.create_connection(("::1", self.port), timeout=5):
                pass
        except OSError:
            return  # no IPv6 on this machine's loopback
        raw = f"GET / HTTP/1.1\r\nHost: [::1]:{self.port}\r\nConnection: close\r\n\r\n"
        with socket.create_connection(("::1", self.port), timeout=10) as connection:
            connection.sendall(raw.encode())
            connection.shutdown(socket.SHUT_WR)
            answer = b""
            while data := connection.recv(65536):
                answer += data
        self.assertIn(b"<title>index</title>", answer)

    def test_only_its_own_address(self):
        cases = {
            "another name for this machine": f"Host: 127.0.0.2:{self.port}\r\n",
            "a name ending in localhost": f"Host: evil.localhost:{self.port}\r\n",
            "localhost on another port": f"Host: localhost:{self.port + 1}\r\n",
            "another host": "Host: example.org\r\n",
            "the printed host on another port": f"Host: 127.0.0.1:{self.port + 1}\r\n",
            "no Host": "",
            "two Hosts": f"Host: {self.host}\r\nHost: example.org\r\n",
        }
        for what, host_lines in cases.items():
            with self.subTest(what):
                raw = f"GET / HTTP/1.1\r\n{host_lines}Connection: close\r\n\r\n".encode()
                answer = exchange(self.port, raw)
                self.assertEqual(status_of(answer), 421, answer[:200])
                self.assertNotIn(b"<title>index</title>", answer)

    def test_malformed_requests_get_error_answers(self):
        host = f"Host: {self.host}\r\nConnection: close\r\n"
        cases = [
            ("a NUL in the path", f"GET /%00 HTTP/1.1\r\n{host}\r\n", 400),
            ("a NUL in a file name", f"GET /game.js%00.txt HTTP/1.1\r\n{host}\r\n", 400),
            ("a path that is not UTF-8", f"GET /%ff%fe HTTP/1.1\r\n{host}\r\n", 400),
            ("a control character", f"GET /a%0d%0ab HTTP/1.1\r\n{host}\r\n", 400),
            ("a backslash", f"GET /..%5c..%5coutside HTTP/1.1\r\n{host}\r\n", 400),
            ("an absolute address", f"GET http://{self.host}/ HTTP/1.1\r\n{host}\r\n", 400),
            ("no path", f"GET\r\n{host}\r\n", 400),
            ("garbage", "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 400),
            ("an unknown version", f"GET / HTTP/9.9\r\n{host}\r\n", 505),
            ("a broken version", f"GET / HTTX/1.1\r\n{host}\r\n", 400),
            ("an overlong request line", f"GET /{'a' * 70000} HTTP/1.1\r\n{host}\r\n", 414),
            ("a header without a colon", f"GET / HTTP/1.1\r\n{host}no colon here\r\n\r\n", 400),
            ("an unsupported method", f"DELETE /index.html HTTP/1.1\r\n{host}\r\n", 501),
        ]
        for what, raw, status in cases:
            with self.subTest(what):
                answer = exchange(self.port, raw.encode("latin-1"))
                self.assertEqual(status_of(answer), status, answer[:200])
        # A connection that closes without a word, and the server still answers afterwards.
        socket.create_connection(("127.0.0.1", self.port), timeout=5).close()
        self.assertEqual(status_of(self.get("/")), 200)
        self.assertEqual(status_of(self.get("/", method="HEAD")), 200)


class Refused(unittest.TestCase):
    """Starts that cannot serve a page end with one line that says why."""

    def refused(self, *args):
        process = start(*args)
        try:
            out, err = process.communicate(timeout=30)
        finally:
            stop(process)
        self.assertNotEqual(process.returncode, 0, f"served: {out!r}")
        self.assertEqual(out, "", "printed an address")
        self.assertNotIn("Traceback", err)
        lines = err.strip().splitlines()
        self.assertEqual(len(lines), 1, err)
        return lines[0]

    def test_folders_that_are_no_page(self):
        work = tempfile.mkdtemp(prefix="racer-serve-")
        try:
            missing = os.path.join(work, "no-such-folder")
            line = self.refused(missing, "--port", "0")
            self.assertIn("no folder", line)
            self.assertIn(missing, line)
            line = self.refused(work, "--port", "0")
            self.assertIn("no index.html", line)
        finally:
            shutil.rmtree(work, ignore_errors=True)

    def test_ports_that_cannot_be_used(self):
        work = tempfile.mkdtemp(prefix="racer-serve-")
        try:
            with open(os.path.join(work, "index.html"), "w") as out:
                out.write("page")
            for port in ("abc", "70000", "-1", "8.5", ""):
                with self.subTest(port=port):
                    line = self.refused(work, "--port", port)
                    self.assertIn(f"bad port {port!r}", line)
                    self.assertIn("--port", line)
            with socket.socket() as taken:
                taken.bind(("127.0.0.1", 0))
                taken.listen()
                port = taken.getsockname()[1]
                line = self.refused(work, "--port", str(port))
                self.assertIn(f"port {port} is in use", line)
                self.assertIn("--port", line)
        finally:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    unittest.main(verbosity=2)
