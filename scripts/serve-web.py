#!/usr/bin/env python3
"""Serves the page's folder on this machine only, as a host must serve it.

    serve-web.py FOLDER [--port PORT]

The game runs on a thread of its own, and a page may start threads only when it is
cross-origin isolated: every response carries the two headers that make it so, and the
WebAssembly module goes out as application/wasm. (The page's service worker adds the same
headers itself where a host cannot send them; this server sends them from the start.)

Only the files under FOLDER are served: no path, symbolic link or dot leads out of it, no file
or folder whose name starts with a dot is served, and no folder is listed. Only requests
addressed to the host and port printed at start are answered, so that no other name that
resolves to this machine reaches the page: 127.0.0.1, localhost and, where the machine has
IPv6 on loopback, [::1], each on the printed port. Port 0 picks a free port. The first line on
standard output is the page's address, the second the same page under localhost (which
browsers, like 127.0.0.1, allow service workers); a folder that is no page, or a port that
cannot be used, ends the server with one line on standard error saying so.
"""

import argparse
import email.utils
import errno
import http.server
import os
import socket
import sys
import threading
import urllib.parse

HOST = "127.0.0.1"
IPV6_HOST = "::1"
PROGRAM = "serve-web.py"


class PageHandler(http.server.SimpleHTTPRequestHandler):
    server_version = "serve-web"
    # A client that opens a connection and says nothing does not hold a thread for ever.
    timeout = 30
    # An answer to a request line that cannot be read still starts with a status line.
    default_request_version = "HTTP/1.0"
    extensions_map = {
        "": "application/octet-stream",
        ".html": "text/html",
        ".js": "text/javascript",
        ".wasm": "application/wasm",
        ".png": "image/png",
        ".webmanifest": "application/manifest+json",
        ".json": "application/json",
        ".txt": "text/plain",
    }

    def version_string(self):
        return self.server_version

    def end_headers(self):
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("X-Content-Type-Options", "nosniff")
        # A rebuilt page must never meet a stale script or module from the browser's cache.
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def parse_request(self):
        if not super().parse_request():
            return False
        if self.headers.defects:
            self.send_error(400, "Bad Request", "The request's headers are malformed.")
            return False
        hosts = self.headers.get_all("Host") or []
        if len(hosts) != 1 or hosts[0] not in self.server.host_names:
            self.send_error(421, "Misdirected Request",
                            f"This server answers only for {self.server.host_names[0]}.")
            return False
        if not self.path.startswith("/"):
            self.send_error(400, "Bad Request", "The request's path must start with /.")
            return False
        return True

    def handle_one_request(self):
        # Whatever a request holds, it gets an answer or the connection closes: never a
        # traceback on the server's terminal.
        try:
            super().handle_one_request()
        except (ConnectionError, TimeoutError):
            self.close_connection = True
        except Exception as error:  # noqa: BLE001 - the server must outlive any one request
            self.close_connection = True
            sys.stderr.write(f"{PROGRAM}: {self.address_string()}: {self.requestline!r} failed: "
                             f"{error!r}\n")
            try:
                self.send_error(500, "Internal Server Error")
            except Exception:  # noqa: BLE001 - the connection may be gone already
                pass

    def send_head(self):
        path = self.path.split("?", 1)[0].split("#", 1)[0]
        try:
            path = urllib.parse.unquote(path, errors="strict")
        except UnicodeDecodeError:
            self.send_error(400, "Bad Request", "The path is not UTF-8.")
            return None
        if any(ord(c) < 32 or ord(c) == 127 for c in path) or "\\" in path:
            self.send_error(400, "Bad Request", "The path holds a control character.")
            return None
        found = self.server.find(path)
        if found is None:
            self.send_error(404, "Not Found")
            return None
        if found == "redirect":
            query = self.path[len(self.path.split("?", 1)[0]):]
            self.send_response(301)
            self.send_header("Location", self.path.split("?", 1)[0] + "/" + query)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return None
        try:
            file = open(found, "rb")
        except OSError:
            self.send_error(404, "Not Found")
            return None
        try:
            stat = os.fstat(file.fileno())
            self.send_response(200)
            self.send_header("Content-Type", self.guess_type(found))
            self.send_header("Content-Length", str(stat.st_size))
            self.send_header("Last-Modified", email.utils.formatdate(stat.st_mtime, usegmt=True))
            self.end_headers()
            return file
        except BaseException:
            file.close()
            raise

    def list_directory(self, path):
        self.send_error(404, "Not Found")
        return None

    def log_message(self, format, *args):
        pass

    # Every refusal is an answer to the client; the terminal stays quiet.
    def log_error(self, format, *args):
        pass


class PageServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, folder, port, address=HOST, family=socket.AF_INET):
        self.address_family = family
        self.root = os.path.realpath(folder)
        super().__init__((address, port), PageHandler)
        self.set_names([HOST, "localhost"])

    def set_names(self, hosts):
        """What a browser puts in the Host header for this machine's addresses on our port."""
        port = self.server_address[1]
        self.host_names = [f"{host}:{port}" for host in hosts] + (hosts if port == 80 else [])

    def find(self, path):
        """The file that a decoded request path names inside the folder, "redirect" for a
        folder named without its closing slash, or None."""
        parts = [part for part in path.split("/") if part]
        # No dotfile, dot folder, "." or "..".
        if any(part.startswith(".") for part in parts):
            return None
        target = os.path.realpath(os.path.join(self.root, *parts))
        if os.path.isdir(target):
            if not path.endswith("/"):
                return "redirect" if self.inside(target) else None
            target = os.path.realpath(os.path.join(target, "index.html"))
        # Links are followed only as far as they stay in the folder and name no dotfile.
        if not self.inside(target) or not os.path.isfile(target):
            return None
        return target

    def inside(self, target):
        if target == self.root:
            return True
        if not target.startswith(self.root + os.sep):
            return False
        relative = target[len(self.root) + 1:]
        return not any(part.startswith(".") for part in relative.split(os.sep))

    def handle_error(self, request, client_address):
        error = sys.exc_info()[1]
        if not isinstance(error, (ConnectionError, TimeoutError)):
            sys.stderr.write(f"{PROGRAM}: {client_address[0]}: {error!r}\n")


def parse_port(text):
    try:
        port = int(text, 10)
    except ValueError:
        return None
    return port if 0 <= port <= 65535 else None


def main():
    parser = argparse.ArgumentParser(prog=PROGRAM, description=__doc__.splitlines()[0])
    parser.add_argument("folder")
    parser.add_argument("--port", default="8000",
                        help="the port to listen on (default 8000; 0 picks a free one)")
    args = parser.parse_args()

    def fail(message):
        print(f"{PROGRAM}: {message}", file=sys.stderr, flush=True)
        return 2

    how = "choose another with --port PORT, or --port 0 for any free one"
    port = parse_port(args.port)
    if port is None:
        return fail(f"bad port {args.port!r}: a port is a number from 1 to 65535; {how}")
    if not os.path.isdir(args.folder):
        return fail(f"no folder {args.folder!r}: build the page first "
                    "(cmake --preset web && cmake --build --preset web)")
    if not os.path.isfile(os.path.join(args.folder, "index.html")):
        return fail(f"{args.folder!r} holds no index.html: it is not the page's folder")
    try:
        server = PageServer(args.folder, port)
    except OSError as error:
        if error.errno == errno.EADDRINUSE:
            return fail(f"port {port} is in use; {how}")
        if error.errno == errno.EACCES:
            return fail(f"port {port} needs privileges here; {how} above 1023")
        return fail(f"cannot listen on {HOST} port {port} ({error.strerror}); {how}")
    port = server.server_address[1]
    # localhost may resolve to ::1 first: the same page there, where the machine has it.
    hosts = [HOST, "localhost"]
    try:
        loopback6 = PageServer(args.folder, port, IPV6_HOST, socket.AF_INET6)
    except OSError:
        loopback6 = None
    else:
        hosts.append(f"[{IPV6_HOST}]")
        loopback6.set_names(hosts)
        threading.Thread(target=loopback6.serve_forever, daemon=True).start()
    server.set_names(hosts)
    with server:
        print(f"http://{HOST}:{port}/", flush=True)
        print(f"http://localhost:{port}/", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass
        finally:
            if loopback6 is not None:
                loopback6.shutdown()
                loopback6.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
