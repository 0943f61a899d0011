#!/usr/bin/python3
"""Start-up benchmark: the client against a bare GTK + WebKit program.

Measures, for each program, on a private Xvfb display without window manager and
against a local page server at the client's start address:
  - start-up time: from process start until its window is mapped AND its first
    navigation has been decided (the page server has received the request);
  - resident memory once the page has loaded: the program's own process, and the
    program together with the web engine's helper processes.
Runs both programs alternately several times and prints the medians and the ratios
client / reference. Goal: start-up within 5 % of the reference, memory within 5 MiB.

As a check made another way, the page reports the engine's own navigation timing:
the moment its request went out, on the engine's clock, from the program's start
(which should follow the start-up row), and how long the response took to arrive
(a few milliseconds from this server; tens would mean the answer waits on the
network stack instead of the program).

It runs in a network namespace of its own (tests/e2e/isolated), where the start
address's fixed port is its own, on a display of its own (the tests' harness).

Use a build without sanitizers whose start address is the page server's, e.g.
    cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release \\
          -DOLTREVAN_START_ADDRESS=http://localhost:47801/
    cmake --build build-bench --target oltrevan-desktop bare_webview
    bench/startup_bench.py --build build-bench
"""

import argparse
import contextlib
import ctypes
import ctypes.util
import http.server
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

SOURCE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
import harness  # noqa: E402

# Once loaded, the page says when its request went out (on the wall clock, in ms)
# and how long the response took, both as the engine timed them.
PAGE = (b"<!doctype html><html><head><meta charset=utf-8><title>bench</title></head>"
        b"<body><h1>Benchmark</h1><script>addEventListener('load', () => {"
        b"const n = performance.getEntriesByType('navigation')[0];"
        b"fetch('/loaded?request=' + (performance.timeOrigin + n.requestStart) +"
        b" '&response=' + (n.responseEnd - n.requestStart));});</script>"
        b"</body></html>")

# --- Window mapping, seen through Xlib ------------------------------------------

MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19


class XEvent(ctypes.Structure):
    # XEvent is a union padded to 24 longs; only the MapNotify fields are read.
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong),
                ("override_redirect", ctypes.c_int), ("pad", ctypes.c_long * 18)]


class MapWatcher:
    """Notes the time of the first top-level window mapped on a display without a
    window manager (top-level windows are then children of the root window)."""

    def __init__(self, display_name):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self.x.XPending.argtypes = [ctypes.c_void_p]
        self.x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
        self.x.XConnectionNumber.argtypes = [ctypes.c_void_p]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.x.XOpenDisplay(display_name.encode())
        if not self.display:
            raise RuntimeError("cannot open display " + display_name)
        self.x.XSelectInput(self.display, self.x.XDefaultRootWindow(self.display), SUBSTRUCTURE_NOTIFY_MASK)
        self.x.XFlush(self.display)
        self.fd = self.x.XConnectionNumber(self.display)

    def drain(self):
        event = XEvent()
        while self.x.XPending(self.display):
            self.x.XNextEvent(self.display, ctypes.byref(event))

    def wait_for_map(self, deadline):
        event = XEvent()
        while True:
            while self.x.XPending(self.display):
                self.x.XNextEvent(self.display, ctypes.byref(event))
                if event.type == MAP_NOTIFY and not event.override_redirect:
                    return time.monotonic()
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no window was mapped")
            select.select([self.fd], [], [], left)

    def close(self):
        self.x.XCloseDisplay(self.display)


# --- The page server -------------------------------------------------------------

class QuickPageServer:
    """Answers "/" with `page` and every other path with 204 No Content, each answer in
    one write: a body sent after its headers would wait for the peer's delayed
    acknowledgement, tens of milliseconds, more than what is measured. `seen(path,
    query)` hears of each request as it arrives."""

    def __init__(self, port, page):
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"
            disable_nagle_algorithm = True

            def do_GET(self):
                parts = urllib.parse.urlsplit(self.path)
                owner.seen(parts.path, urllib.parse.parse_qs(parts.query))
                body = page if parts.path == "/" else b""
                head = ("HTTP/1.1 %s\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: %d\r\n"
                        "Cache-Control: no-store\r\n\r\n" % ("200 OK" if parts.path == "/" else "204 No Content",
                                                             len(body)))
                self.wfile.write(head.encode() + body)

            def log_message(self, *args):
                pass

        http.server.ThreadingHTTPServer.allow_reuse_address = True
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
        self.server.daemon_threads = True
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def seen(self, path, query):
        pass

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class PageServer(QuickPageServer):
    """Notes when the first request arrives and the engine's own timing of the page."""

    def __init__(self, port):
        self.reset()
        super().__init__(port, PAGE)

    def seen(self, path, query):
        if self.first_request is None:
            self.first_request = time.monotonic()
        if path == "/loaded":
            self.engine_timing = (float(query["request"][0]) / 1000, float(query["response"][0]) / 1000)
            self.loaded.set()

    def reset(self):
        self.first_request = None
        self.engine_timing = None
        if not hasattr(self, "loaded"):
            self.loaded = threading.Event()
        self.loaded.clear()


# --- Memory ----------------------------------------------------------------------

def resident_kib(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except FileNotFoundError:
        pass
    return 0


def process_tree(pid):
    """`pid` and all its descendants."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(parent, []).append(int(entry))
            except (FileNotFoundError, ProcessLookupError, IndexError, ValueError):
                pass
    tree, todo = [], [pid]
    while todo:
        current = todo.pop()
        tree.append(current)
        todo.extend(children.get(current, []))
    return tree


# --- One run ---------------------------------------------------------------------

def program_environment(display_name, home):
    """The environment a program runs in: the display, and its folders under `home`."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_") and k != "DBUS_SESSION_BUS_ADDRESS"}
    env.update({
        "DISPLAY": display_name, "HOME": home,
        "XDG_DATA_HOME": os.path.join(home, "data"), "XDG_CACHE_HOME": os.path.join(home, "cache"),
        "XDG_CONFIG_HOME": os.path.join(home, "config"), "XDG_RUNTIME_DIR": os.path.join(home, "runtime"),
        "WEBKIT_DISABLE_COMPOSITING_MODE": "1", "NO_AT_BRIDGE": "1", "GDK_BACKEND": "x11",
    })
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    return env


def run_once(command, display_name, home, server, timeout):
    env = program_environment(display_name, home)
    watcher = MapWatcher(display_name)
    watcher.drain()
    server.reset()
    started_on_the_wall = time.time()
    started = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = started + timeout
        mapped = watcher.wait_for_map(deadline)
        while server.first_request is None:
            if time.monotonic() > deadline:
                raise TimeoutError("the page was never requested")
            time.sleep(0.001)
        ready = max(mapped, server.first_request) - started
        if not server.loaded.wait(max(0.0, deadline - time.monotonic())):
            raise TimeoutError("the page never loaded")
        time.sleep(1.0)  # let the engine settle after the load
        own = resident_kib(process.pid)
        total = sum(resident_kib(p) for p in process_tree(process.pid))
        engine_request, engine_response = server.engine_timing
        return ready, own, total, engine_request - started_on_the_wall, engine_response
    finally:
        watcher.close()
        stop_program(process)


def stop_program(process):
    """Ends `process` and the web engine's processes under it."""
    for pid in reversed(process_tree(process.pid)):
        try:
            os.kill(pid, 15)
        except ProcessLookupError:
            pass
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def program_arguments(parser):
    """Adds the options naming the two programs and the start address to `parser`."""
    parser.add_argument("--build", default="build-bench", help="build folder holding both programs")
    parser.add_argument("--client", help="the client program (default: <build>/src/oltrevan-desktop)")
    parser.add_argument("--reference", help="the bare program (default: <build>/bench/bare_webview)")
    parser.add_argument("--address", default="http://localhost:47801/", help="the client's start address")


def in_own_namespace(script):
    """Runs `script` again in a network namespace of its own (tests/e2e/isolated) unless
    it already runs in one, so the page server's fixed port is its own."""
    if not os.environ.get("OLTREVAN_ISOLATED"):
        isolated = os.path.join(SOURCE_DIR, "tests", "e2e", "isolated")
        os.execv(isolated, [isolated, sys.executable, os.path.abspath(script), *sys.argv[1:]])


def start_display():
    """A private display of the tests' harness, without a window manager."""
    return harness.Display().start(window_manager=False)


def program_commands(options):
    """The command of each program, and the page server's port, from the options."""
    client = options.client or os.path.join(options.build, "src", "oltrevan-desktop")
    reference = options.reference or os.path.join(options.build, "bench", "bare_webview")
    port = urllib.parse.urlsplit(options.address).port or 80
    return {"client": [client], "reference": [reference, options.address]}, port


@contextlib.contextmanager
def side_by_side(options, server_class):
    """The client's and the reference's commands, a page server of `server_class` on
    the port they load from, a display of their own and a home folder for each; the
    server, the display and the homes are gone afterwards."""
    commands, port = program_commands(options)
    server = server_class(port)
    display = start_display()
    homes = {name: tempfile.mkdtemp(prefix="oltrevan-bench-") for name in commands}
    try:
        yield commands, server, display.name, homes
    finally:
        server.stop()
        display.stop()
        for home in homes.values():
            shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    program_arguments(parser)
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--timeout", type=float, default=60)
    options = parser.parse_args()
    in_own_namespace(__file__)

    results = {"client": [], "reference": []}
    with side_by_side(options, PageServer) as (commands, server, display_name, homes):
        # One unmeasured run each warms the system's caches and makes the profiles.
        for name in ("client", "reference"):
            run_once(commands[name], display_name, homes[name], server, options.timeout)
        for _ in range(options.runs):
            for name in ("client", "reference"):
                results[name].append(run_once(commands[name], display_name, homes[name], server, options.timeout))

    def median(name, index):
        return statistics.median(r[index] for r in results[name])

    print("runs: %d each, medians" % options.runs)
    print("%-30s %12s %12s %8s" % ("", "client", "reference", "ratio"))
    rows = (("start-up to mapped+decided", 0, 1000.0, "ms"), ("resident, own process", 1, 1 / 1024, "MiB"),
            ("resident, with helpers", 2, 1 / 1024, "MiB"),
            ("check: request, engine clock", 3, 1000.0, "ms"), ("check: response, engine", 4, 1000.0, "ms"))
    for label, index, scale, unit in rows:
        mine, bare = median("client", index), median("reference", index)
        print("%-30s %9.1f %-2s %9.1f %-2s %8.3f" % (label, mine * scale, unit, bare * scale, unit, mine / bare))
    extra = (median("client", 1) - median("reference", 1)) / 1024
    print("own process uses %+.1f MiB against the reference (goal: at most 5 MiB more)" % extra)
    print("start-up ratio goal: at most 1.05")


if __name__ == "__main__":
    sys.exit(main())
