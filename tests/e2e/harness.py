"""Shared helpers of the end-to-end tests.

Each test runs the real program on its own X display (Xvfb with openbox as window
manager), with its home and XDG folders in a fresh temporary folder, against local
HTTP servers on 127.0.0.1. Typical use:

    with Session() as session:
        session.pages.add("/", html_page("<p>hi</p>"))
        client = session.start_client()
        window = session.wait_for_window("Oltrevan")
        ...

Other tests may add their helpers at the end of this file.
"""

import contextlib
import ctypes
import errno
import http.server
import os
import random
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import urllib.parse

PAGE_PORT = int(os.environ.get("OLTREVAN_TEST_PAGE_PORT", "47801"))
UPDATE_PORT = int(os.environ.get("OLTREVAN_TEST_UPDATE_PORT", "47802"))
BINARY = os.environ.get("OLTREVAN_BINARY", "")
BUILD_DIR = os.environ.get("OLTREVAN_BUILD_DIR", "")
SOURCE_DIR = os.environ.get("OLTREVAN_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
KEY_DIR = os.environ.get("OLTREVAN_TEST_KEY_DIR", "")

# What the start address of the test build is.
START_ADDRESS = "http://localhost:%d/" % PAGE_PORT

# How long a server waits for its fixed port to come free.
PORT_WAIT_SECONDS = 240

# Limits for a machine that runs at half speed or worse: how long a display and its
# window manager may take to come up (and how often a display is tried), how long a
# window may take to be managed, activated or to go, and how long a process may take
# to end once asked.
START_SECONDS = 60
DISPLAY_ATTEMPTS = 4
WINDOW_SECONDS = 60
PROCESS_END_SECONDS = 30
# A request to the window manager that changed nothing in this time is sent again.
REQUEST_AGAIN_SECONDS = 5

# Display numbers are drawn from here: well away from the low numbers that desktops
# and servers choosing their own number take.
DISPLAY_NUMBERS = range(1000, 30000)
# The root window property openbox's start-up command sets once openbox is ready.
WINDOW_MANAGER_READY = "_OLTREVAN_TEST_WM_READY"

SCREEN_WIDTH = 1920
SCREEN_HEIGHT = 1080

# Environment for the program under test. WebKit runs without GPU compositing and
# without the accessibility bus, which a bare Xvfb session lacks. Leak checks are off
# for the GUI process: the toolkit keeps one-time allocations until exit.
CLIENT_ENVIRONMENT = {
    "WEBKIT_DISABLE_COMPOSITING_MODE": "1",
    "NO_AT_BRIDGE": "1",
    "GDK_BACKEND": "x11",
    "LIBGL_ALWAYS_SOFTWARE": "1",
}


def wait_until(predicate, timeout, interval=0.05, what="condition"):
    """Calls `predicate` until it returns something true; returns that, or raises."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(interval)


def html_page(body, head=""):
    """A small UTF-8 HTML document."""
    return ("<!doctype html><html><head><meta charset=utf-8>%s</head><body>%s</body></html>" % (head, body)).encode()


# Script for test pages: tell the page server something with GET /signal/<name>?<query>.
# Kept alive: the engine stops a page's own requests when the page starts to go
# elsewhere, and a signal sent just before (a click on a link) must still arrive on a
# busy machine.
SIGNAL_SCRIPT = ("<script>function signal(name, query) {"
                 " fetch('/signal/' + name + (query ? '?' + query : ''), {keepalive: true}); }</script>")


def _unused_display_number():
    """A display number that no server on this machine holds now."""
    while True:
        number = random.choice(DISPLAY_NUMBERS)
        if not any(os.path.lexists(path) for path in ("/tmp/.X%d-lock" % number, "/tmp/.X11-unix/X%d" % number)):
            return number


def _lock_holder(number):
    """The process id in the lock file of display `number`, or None."""
    try:
        with open("/tmp/.X%d-lock" % number) as f:
            return int(f.read().strip())
    except (OSError, ValueError):
        return None


_xlib = None


def _x_library():
    global _xlib
    if _xlib is None:
        _xlib = ctypes.CDLL("libX11.so.6")
        _xlib.XOpenDisplay.restype = ctypes.c_void_p
        _xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        _xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        _xlib.XDefaultRootWindow.restype = ctypes.c_ulong
        _xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        _xlib.XInternAtom.restype = ctypes.c_ulong
        _xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        _xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        _xlib.XFlush.argtypes = [ctypes.c_void_p]
    return _xlib


def _accepts_connections(name):
    xlib = _x_library()
    connection = xlib.XOpenDisplay(name.encode())
    if not connection:
        return False
    xlib.XCloseDisplay(connection)
    return True


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("client", _ClientMessage), ("size", ctypes.c_long * 24)]


def _ask_window_manager(display_name, window, message, *data):
    """Sends the window manager the request `message` about `window`, as pagers and
    task bars do (a client message to the root window). A text in `data` is an atom's
    name, sent as that atom."""
    xlib = _x_library()
    connection = xlib.XOpenDisplay(display_name.encode())
    if not connection:
        raise RuntimeError("cannot open display %s" % display_name)
    try:
        event = _Event()
        event.client.type = 33  # ClientMessage
        event.client.window = window
        event.client.message_type = xlib.XInternAtom(connection, message.encode(), 0)
        event.client.format = 32
        for index, value in enumerate(data):
            event.client.data[index] = xlib.XInternAtom(connection, value.encode(), 0) if isinstance(value, str) \
                else value
        substructure_notify_and_redirect = (1 << 19) | (1 << 20)
        xlib.XSendEvent(connection, xlib.XDefaultRootWindow(connection), 0, substructure_notify_and_redirect,
                        ctypes.byref(event))
        xlib.XFlush(connection)
    finally:
        xlib.XCloseDisplay(connection)


class DisplayStartError(RuntimeError):
    """The display or its window manager did not come up; the message says why."""


class Display:
    """An Xvfb server on a display number of its own, with openbox managing its windows.

    Every end-to-end test runs in a network namespace of its own, where Xvfb choosing
    its own number would find display 0 free every time (and take no lock); but the
    display's lock file, socket file and compiled keyboard map are named by that number
    in folders the whole machine shares. So the number is drawn at random from a range
    nobody else uses, and Xvfb, given a number, takes its lock file or refuses to start:
    then another number is tried."""

    def __init__(self, width=SCREEN_WIDTH, height=SCREEN_HEIGHT):
        self.width = width
        self.height = height
        self.xvfb = None
        self.window_manager = None
        self.name = None
        self._errors = {}
        self._private = None

    def start(self, window_manager=True):
        """Starts the server and, unless told otherwise, openbox; tries again a few
        times, each time with a fresh number, and raises DisplayStartError saying why
        when it cannot."""
        failures = []
        for attempt in range(1, DISPLAY_ATTEMPTS + 1):
            try:
                self._start_server(_unused_display_number())
                if window_manager:
                    self._start_window_manager()
                return self
            except DisplayStartError as error:
                failures.append("attempt %d: %s" % (attempt, error))
                self.stop()
        raise DisplayStartError("the display did not start in %d attempts:\n%s" % (DISPLAY_ATTEMPTS,
                                                                                   "\n".join(failures)))

    # The X server's program; a display on another server names it and its command.
    server_program = "Xvfb"

    def server_command(self):
        """The command that runs this display's X server on display `self.name`."""
        return ["Xvfb", self.name, "-screen", "0", "%dx%dx24" % (self.width, self.height), "-nolisten", "tcp",
                "-noreset"]

    def _start_server(self, number):
        self.name = ":%d" % number
        program = self.server_program
        self._errors[program] = tempfile.TemporaryFile()
        self.xvfb = subprocess.Popen(self.server_command(), stdout=subprocess.DEVNULL, stderr=self._errors[program])

        # Ready once the lock file names this server (no other server has the number)
        # and it accepts a connection.
        def ready():
            self._check_running(program, self.xvfb)
            return _lock_holder(number) == self.xvfb.pid and _accepts_connections(self.name)

        self._wait(ready, "%s to accept connections on %s" % (program, self.name), program)

    def _start_window_manager(self):
        # Its own home, so that it reads no user's configuration and writes nothing
        # into a shared folder.
        self._private = tempfile.mkdtemp(prefix="oltrevan-e2e-wm-")
        env = self.environment(os.environ)
        for key in [k for k in env if k.startswith("XDG_")]:
            del env[key]
        env["HOME"] = self._private
        self._errors["openbox"] = tempfile.TemporaryFile()
        # openbox runs its start-up command once it has taken over the screen, read
        # its configuration and grabbed its key bindings: it marks the root window.
        self.window_manager = subprocess.Popen(
            ["openbox", "--sm-disable", "--startup",
             "xprop -root -f %s 8s -set %s ready" % (WINDOW_MANAGER_READY, WINDOW_MANAGER_READY)],
            env=env, stdout=subprocess.DEVNULL, stderr=self._errors["openbox"])

        def ready():
            self._check_running("openbox", self.window_manager)
            self._check_running(self.server_program, self.xvfb)
            return "ready" in self.run(["xprop", "-root", WINDOW_MANAGER_READY])

        self._wait(ready, "openbox to manage %s" % self.name, "openbox")

    def _wait(self, ready, what, program):
        try:
            wait_until(ready, START_SECONDS, interval=0.1, what=what)
        except TimeoutError as error:
            raise DisplayStartError("%s; %s said:\n%s" % (error, program, self.errors_of(program))) from None

    def _check_running(self, program, process):
        if process.poll() is not None:
            raise DisplayStartError("%s ended with status %d on %s; it said:\n%s"
                                    % (program, process.returncode, self.name, self.errors_of(program)))

    def errors_of(self, program):
        """What `program` (the X server's or "openbox") has written on its error stream so far."""
        stream = self._errors.get(program)
        if stream is None:
            return ""
        stream.seek(0)
        return stream.read().decode(errors="replace").strip()

    def environment(self, base):
        env = dict(base)
        env["DISPLAY"] = self.name
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def run(self, command):
        """Runs an X tool on this display; its standard output, "" when it fails or hangs."""
        try:
            done = subprocess.run(command, env=self.environment(os.environ), capture_output=True, text=True,
                                  timeout=WINDOW_SECONDS)
        except subprocess.TimeoutExpired:
            return ""
        return done.stdout if done.returncode == 0 else ""

    def stop(self):
        for process in (self.window_manager, self.xvfb):
            if process and process.poll() is None:
                process.terminate()
                try:
                    process.wait(PROCESS_END_SECONDS)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self.window_manager = self.xvfb = None
        for stream in self._errors.values():
            stream.close()
        self._errors = {}
        if self._private:
            shutil.rmtree(self._private, ignore_errors=True)
            self._private = None

    # --- windows -------------------------------------------------------------

    def find_windows(self, name):
        """Ids of the visible windows whose title is exactly `name`."""
        out = self.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % re.escape(name)])
        return [int(line) for line in out.split()]

    def wait_for_window(self, name, timeout=WINDOW_SECONDS):
        """The first visible window titled `name`, once the window manager manages it."""
        window = wait_until(lambda: (self.find_windows(name) or [None])[0], timeout, what="window %r" % name)
        self.wait_for_managed(window, timeout)
        return window

    # The window manager acts on a window only once it manages it: it has given the
    # window its state, put its frame around it and listed it among its clients. A
    # request about a window mapped a moment ago may otherwise be dropped, so every
    # step below that acts on a window waits for this first.

    def managed_windows(self):
        """The windows the window manager manages (its _NET_CLIENT_LIST)."""
        return [int(found, 16) for found in re.findall(r"0x[0-9a-f]+", self.run(["xprop", "-root",
                                                                                 "_NET_CLIENT_LIST"]))]

    def is_managed(self, window):
        properties = self.run(["xprop", "-id", str(window), "WM_STATE", "_NET_FRAME_EXTENTS"])
        return ("window state:" in properties and "_NET_FRAME_EXTENTS(CARDINAL) =" in properties
                and window in self.managed_windows())

    def wait_for_managed(self, window, timeout=WINDOW_SECONDS):
        wait_until(lambda: self.is_managed(window), timeout, what="the window manager to manage window %d" % window)

    def active_window(self):
        """The window the window manager has made active (it has the keyboard), or None."""
        found = re.search(r"window id # (0x[0-9a-f]+)", self.run(["xprop", "-root", "_NET_ACTIVE_WINDOW"]))
        return int(found.group(1), 16) if found else None

    def _until_done(self, ask, done, what, timeout=WINDOW_SECONDS):
        """Sends a request with `ask` until `done()` holds: again each time it has
        changed nothing for a while, as a busy window manager may drop one."""
        deadline = time.monotonic() + timeout
        while True:
            ask()
            try:
                return wait_until(done, min(REQUEST_AGAIN_SECONDS, max(deadline - time.monotonic(), 0)), what=what)
            except TimeoutError:
                if time.monotonic() >= deadline:
                    raise TimeoutError("timed out after %.1f s waiting for %s" % (timeout, what)) from None

    def activate_window(self, window, timeout=WINDOW_SECONDS):
        """Raises `window` and gives it the keyboard, as a click in a task bar does, and
        waits until the window manager has done it."""
        self.wait_for_managed(window, timeout)
        self._until_done(lambda: self.run(["xdotool", "windowactivate", str(window)]),
                         lambda: self.active_window() == window, "window %d to be active" % window, timeout)

    def press_keys(self, window, *keys):
        """Types `keys` (xdotool key names such as "Escape" or "alt+F4") into `window`,
        which is activated first."""
        self.activate_window(window)
        self.run(["xdotool", "key", *keys])

    def move_window(self, window, x, y):
        """Asks for the window's frame at (x, y); the window manager may place it otherwise."""
        self.wait_for_managed(window)
        self.run(["xdotool", "windowmove", str(window), str(x), str(y)])

    def minimise_window(self, window, timeout=WINDOW_SECONDS):
        """Minimises the window and waits until the window manager has hidden it."""
        self.wait_for_managed(window, timeout)
        self._until_done(lambda: self.run(["xdotool", "windowminimize", str(window)]),
                         lambda: "_NET_WM_STATE_HIDDEN" in self.run(["xprop", "-id", str(window), "_NET_WM_STATE"]),
                         "window %d minimised" % window, timeout)

    def request_window_state(self, window, add, states):
        """Asks the window manager to add or remove `states` (e.g. "MAXIMIZED_VERT", at
        most two) of `window` with a _NET_WM_STATE client message, as a pager or a
        script does for the user."""
        atoms = ["_NET_WM_STATE_" + name for name in states] + [0] * (2 - len(states))
        # Action (1 add, 0 remove), the states, source 2: a pager, for the user.
        _ask_window_manager(self.name, window, "_NET_WM_STATE", 1 if add else 0, *atoms, 2)

    def window_title(self, window):
        return self.run(["xdotool", "getwindowname", str(window)]).rstrip("\n")

    def window_geometry(self, window):
        """The client area: (x, y, width, height) in screen pixels."""
        out = self.run(["xwininfo", "-id", str(window)])
        values = {}
        for key, label in (("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"),
                           ("width", "Width"), ("height", "Height")):
            found = re.search(r"^\s*%s:\s*(-?\d+)" % re.escape(label), out, re.M)
            if not found:
                raise RuntimeError("no %s in xwininfo output:\n%s" % (label, out))
            values[key] = int(found.group(1))
        return values["x"], values["y"], values["width"], values["height"]

    def frame_extents(self, window):
        """The window manager's frame around the client: (left, right, top, bottom)."""
        out = self.run(["xprop", "-id", str(window), "_NET_FRAME_EXTENTS"])
        found = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", out)
        return tuple(int(v) for v in found.groups()) if found else (0, 0, 0, 0)

    def frame_geometry(self, window):
        """The whole window with its frame: (x, y, width, height)."""
        x, y, width, height = self.window_geometry(window)
        left, right, top, bottom = self.frame_extents(window)
        return x - left, y - top, width + left + right, height + top + bottom

    def minimum_size(self, window):
        """The program's minimum size from WM_NORMAL_HINTS, or None."""
        out = self.run(["xprop", "-id", str(window), "WM_NORMAL_HINTS"])
        found = re.search(r"program specified minimum size: (\d+) by (\d+)", out)
        return (int(found.group(1)), int(found.group(2))) if found else None

    def resize_window(self, window, width, height):
        """Asks for the window's client area at `width` x `height`; the window manager
        may keep it within the window's limits."""
        self.wait_for_managed(window)
        self.run(["xdotool", "windowsize", str(window), str(width), str(height)])

    def close_window(self, window, timeout=WINDOW_SECONDS):
        """Asks the window to close, as its close button would: the window manager sends
        the window its close request. Waits until the window manager no longer manages
        the window, asking again while it still does; returns whether it went (a window
        may refuse to close)."""
        self.wait_for_managed(window, timeout)
        try:
            # Source 2: on the user's behalf, as pagers and task bars ask.
            self._until_done(lambda: _ask_window_manager(self.name, window, "_NET_CLOSE_WINDOW", 0, 2),
                             lambda: window not in self.managed_windows(), "window %d to close" % window, timeout)
            return True
        except TimeoutError:
            return False

    # --- pictures ------------------------------------------------------------

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.environment(os.environ), check=True,
                       capture_output=True)
        return path

    @staticmethod
    def pixel(path, x, y):
        """The colour at (x, y) of an image file, as "#rrggbb"."""
        out = subprocess.run(["convert", path, "-crop", "1x1+%d+%d" % (x, y), "txt:-"], capture_output=True,
                             text=True, check=True).stdout
        return re.search(r"#([0-9A-Fa-f]{6})", out).group(0).lower()


class PageServer:
    """An HTTP server on 127.0.0.1 serving fixed pages and recording every request.

    Routes map a path (without query) to bytes, to (status, headers, bytes), or to a
    function taking the Request and returning either. A route may also wait before
    answering: `hold(path)` keeps such requests waiting until `release(path)`.
    """

    class Request:
        def __init__(self, method, target, headers):
            self.method = method
            self.target = target
            parts = urllib.parse.urlsplit(target)
            self.path = parts.path
            self.query = urllib.parse.parse_qs(parts.query)
            self.headers = headers

    def __init__(self, port=PAGE_PORT):
        self.port = port
        self.routes = {}
        self.requests = []
        self.changed = threading.Condition()
        self.held = {}
        self.server = None
        self.thread = None

    def add(self, path, answer):
        self.routes[path] = answer

    def hold(self, path):
        self.held[path] = threading.Event()

    def release(self, path):
        self.held.pop(path).set()

    def start(self):
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"
            # The body follows the headers at once, not after the peer's delayed acknowledgement.
            disable_nagle_algorithm = True

            def do_GET(self):
                request = PageServer.Request("GET", self.path, dict(self.headers))
                with owner.changed:
                    owner.requests.append(request)
                    owner.changed.notify_all()
                gate = owner.held.get(request.path)
                if gate:
                    gate.wait(60)
                answer = owner.routes.get(request.path)
                if callable(answer):
                    answer = answer(request)
                if answer is None:
                    if request.path.startswith("/signal/"):
                        answer = (204, {}, b"")
                    else:
                        answer = (404, {"Content-Type": "text/plain"}, b"not found")
                if isinstance(answer, bytes):
                    answer = (200, {"Content-Type": "text/html; charset=utf-8"}, answer)
                status, headers, body = answer
                self.send_response(status)
                for name, value in headers.items():
                    self.send_header(name, value)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        http.server.ThreadingHTTPServer.allow_reuse_address = True
        # The port is fixed by the build; wait while an earlier session of this test still holds it.
        deadline = time.monotonic() + PORT_WAIT_SECONDS
        while True:
            try:
                self.server = http.server.ThreadingHTTPServer(("127.0.0.1", self.port), Handler)
                break
            except OSError as error:
                if error.errno != errno.EADDRINUSE or time.monotonic() > deadline:
                    raise
                time.sleep(0.5)
        self.server.daemon_threads = True
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        return self

    def stop(self):
        for gate in list(self.held.values()):
            gate.set()
        if self.server:
            self.server.shutdown()
            self.server.server_close()

    def requests_for(self, path):
        with self.changed:
            return [r for r in self.requests if r.path == path]

    def wait_for_request(self, path, count=1, timeout=60):
        """Waits until `path` has been requested `count` times; returns those requests."""
        deadline = time.monotonic() + timeout
        with self.changed:
            while True:
                seen = [r for r in self.requests if r.path == path]
                if len(seen) >= count:
                    return seen
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError("%s was requested %d times, not %d" % (path, len(seen), count))
                self.changed.wait(left)


class Client:
    """The program under test, with its output kept in files."""

    def __init__(self, process, output_dir):
        self.process = process
        self.output_dir = output_dir

    @property
    def pid(self):
        return self.process.pid

    def wait(self, timeout=60):
        return self.process.wait(timeout)

    def running(self):
        return self.process.poll() is None

    def stop(self):
        if self.running():
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(PROCESS_END_SECONDS)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def stderr(self):
        with open(os.path.join(self.output_dir, "stderr"), encoding="utf-8", errors="replace") as f:
            return f.read()

    def stdout(self):
        with open(os.path.join(self.output_dir, "stdout"), encoding="utf-8", errors="replace") as f:
            return f.read()


class Session:
    """A display, a page server and a private home for one test; stops all at exit."""

    def __init__(self, page_port=PAGE_PORT, keep_home=None, screen=(SCREEN_WIDTH, SCREEN_HEIGHT)):
        self.page_port = page_port
        self.display = Display(*screen)
        self.pages = PageServer(page_port)
        self.home = keep_home
        self.clients = []
        self._own_home = keep_home is None

    def __enter__(self):
        if self.home is None:
            self.home = tempfile.mkdtemp(prefix="oltrevan-e2e-")
        for sub in ("data", "cache", "config", "state", "runtime", "output"):
            os.makedirs(os.path.join(self.home, sub), exist_ok=True)
        os.chmod(os.path.join(self.home, "runtime"), 0o700)
        try:
            self.display.start()
            self.pages.start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        for client in self.clients:
            client.stop()
        self.pages.stop()
        self.display.stop()
        if self._own_home and not os.environ.get("OLTREVAN_KEEP_E2E_HOME"):
            shutil.rmtree(self.home, ignore_errors=True)
        return False

    # Folders of the program's own, as the program sees them.
    @property
    def data_home(self):
        return os.path.join(self.home, "data")

    @property
    def cache_home(self):
        return os.path.join(self.home, "cache")

    @property
    def config_home(self):
        return os.path.join(self.home, "config")

    def client_environment(self, extra=None):
        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_") and k != "DBUS_SESSION_BUS_ADDRESS"}
        env.update(CLIENT_ENVIRONMENT)
        env["HOME"] = self.home
        env["XDG_DATA_HOME"] = self.data_home
        env["XDG_CACHE_HOME"] = self.cache_home
        env["XDG_CONFIG_HOME"] = self.config_home
        env["XDG_STATE_HOME"] = os.path.join(self.home, "state")
        env["XDG_RUNTIME_DIR"] = os.path.join(self.home, "runtime")
        asan = [o for o in env.get("ASAN_OPTIONS", "").split(":") if o and not o.startswith("detect_leaks=")]
        env["ASAN_OPTIONS"] = ":".join(asan + ["detect_leaks=0"])
        env = self.display.environment(env)
        if extra:
            env.update(extra)
        return env

    def start_client(self, arguments=(), binary=None, extra_env=None, name=None):
        """Starts the program (or `binary`) on this session's display."""
        binary = binary or BINARY
        if not binary:
            raise RuntimeError("OLTREVAN_BINARY is not set")
        output = os.path.join(self.home, "output", name or "client-%d" % len(self.clients))
        os.makedirs(output, exist_ok=True)
        with open(os.path.join(output, "stdout"), "wb") as out, open(os.path.join(output, "stderr"), "wb") as err:
            process = subprocess.Popen([binary, *arguments], env=self.client_environment(extra_env), stdout=out,
                                       stderr=err, cwd=self.home)
        client = Client(process, output)
        self.clients.append(client)
        return client

    def wait_for_window(self, name="Oltrevan", timeout=60):
        return self.display.wait_for_window(name, timeout)

    def screenshot(self, name):
        """Saves a screenshot among the session's outputs (kept with OLTREVAN_KEEP_E2E_HOME=1)."""
        return self.display.screenshot(os.path.join(self.home, "output", name))

    def wait_for_window_colour(self, window, colour, what, name="window.png", timeout=WINDOW_SECONDS):
        """Waits until two opposite corners of `window` (20 pixels in) show `colour`, as a
        page's background does once it is painted; returns the screenshot's path. On a
        busy machine painting and placing the window may lag: each look reads the window's
        place anew, and a failure says what the corners showed."""
        seen = {}

        def painted():
            x, y, width, height = self.display.window_geometry(window)
            shot = self.screenshot(name)
            seen[(x, y, width, height)] = [self.display.pixel(shot, *corner) for corner in
                                           ((x + 20, y + 20), (x + width - 20, y + height - 20))]
            return seen[(x, y, width, height)] == [colour] * 2

        try:
            wait_until(painted, timeout, interval=0.2, what=what)
        except TimeoutError as error:
            raise AssertionError("%s; the window's corners showed %r" % (error, seen)) from None
        return os.path.join(self.home, "output", name)

    def artefact_dir(self):
        """Where screenshots worth keeping after the test go: the build folder when known."""
        base = os.path.join(BUILD_DIR, "e2e-artefacts") if BUILD_DIR else os.path.join(self.home, "artefacts")
        os.makedirs(base, exist_ok=True)
        return base


def build_output(relative):
    """A file that the build made, by its path below the build folder."""
    return os.path.join(BUILD_DIR, relative)


def register_recording_url_handler(session, schemes=("http", "https", "mailto", "tel")):
    """Makes a stand-in program the session's default handler for `schemes` (in its XDG
    folders) that appends each address it is given, one a line, to a file. Returns
    that file's path; the file exists only once the handler has run."""
    record = os.path.join(session.home, "output", "url-handler-record")
    program = os.path.join(session.home, "url-handler")
    with open(program, "w") as f:
        f.write("#!/bin/sh\nprintf '%%s\\n' \"$1\" >> '%s'\n" % record)
    os.chmod(program, 0o755)
    desktop_id = "oltrevan-test-url-handler.desktop"
    applications = os.path.join(session.data_home, "applications")
    os.makedirs(applications, exist_ok=True)
    mime_types = ["x-scheme-handler/%s" % scheme for scheme in schemes]
    with open(os.path.join(applications, desktop_id), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Test URL handler\nExec=%s %%u\nNoDisplay=true\n"
                "MimeType=%s;\n" % (program, ";".join(mime_types)))
    with open(os.path.join(session.config_home, "mimeapps.list"), "a") as f:
        f.write("[Default Applications]\n" + "".join("%s=%s\n" % (t, desktop_id) for t in mime_types))
    return record


def recorded_urls(record):
    """The addresses a recording URL handler has been given so far."""
    if not os.path.exists(record):
        return []
    with open(record) as f:
        return f.read().splitlines()


# --- Accessibility: native widgets read and pressed through AT-SPI -------------------

# Runs in a helper process on the session's buses: prints the accessible tree of the
# application with the given process id as JSON, or presses a widget of it.
_ACCESSIBILITY_PROBE = r"""
import json, sys
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib

def describe(node):
    text = ""
    interface = node.get_text_iface()
    if interface is not None:
        text = interface.get_text(0, interface.get_character_count())
    return {"role": node.get_role_name(), "name": node.get_name() or "", "text": text,
            "children": [describe(child) for child in children(node)]}

# A tree still being built (a dialog that is just appearing) may name a child it cannot
# give yet: such a child is left out, and the caller's next look sees it.
def children(node):
    found = (node.get_child_at_index(i) for i in range(node.get_child_count()))
    return [child for child in found if child is not None]

def find(node, role, name):
    if node.get_role_name() == role and (node.get_name() or "") == name:
        return node
    for child in children(node):
        found = find(child, role, name)
        if found is not None:
            return found
    return None

command, pid = sys.argv[1], int(sys.argv[2])
desktop = Atspi.get_desktop(0)
application = None
for i in range(desktop.get_child_count()):
    candidate = desktop.get_child_at_index(i)
    if candidate is not None and candidate.get_process_id() == pid:
        application = candidate
if application is None:
    print("null")
elif command == "tree":
    try:
        print(json.dumps(describe(application)))
    except GLib.Error:
        print("null")  # a widget went away while it was read: nothing to report this time
else:
    try:
        target = find(application, sys.argv[3], sys.argv[4])
        print("true" if target is not None and target.get_action_iface().do_action(0) else "false")
    except GLib.Error:
        print("false")  # a widget went away while it was searched: not pressed this time
"""


class AccessibilityBus:
    """A private D-Bus session bus on a session's display, over which programs started with its
    `client_environment()` publish their widgets to assistive technology (AT-SPI).
    The bare sessions above run without it; start one only where a test reads or
    presses native widgets."""

    def __init__(self, session):
        self.display = session.display
        self.home = session.home
        self.address = None
        self.pid = None

    def start(self):
        # The buses and the services they start keep their sockets in the session's
        # private folders, never in the user's shared ones, and end with the display
        # even when the test itself is cut short.
        env = self.display.environment(os.environ)
        env["HOME"] = self.home
        env["XDG_RUNTIME_DIR"] = os.path.join(self.home, "runtime")
        env["XDG_CACHE_HOME"] = os.path.join(self.home, "cache")
        out = subprocess.run(["dbus-launch", "--sh-syntax", "--exit-with-x11"], env=env, capture_output=True,
                             text=True, check=True).stdout
        self.address = re.search(r"DBUS_SESSION_BUS_ADDRESS='([^']*)'", out).group(1)
        self.pid = int(re.search(r"DBUS_SESSION_BUS_PID=(\d+)", out).group(1))
        return self

    def stop(self):
        if self.pid:
            with contextlib.suppress(ProcessLookupError):
                os.kill(self.pid, signal.SIGTERM)
            self.pid = None

    def client_environment(self):
        """What a program needs to publish its widgets on this bus."""
        return {"DBUS_SESSION_BUS_ADDRESS": self.address, "NO_AT_BRIDGE": "0"}

    def _probe(self, *arguments):
        env = self.display.environment(os.environ)
        env["DBUS_SESSION_BUS_ADDRESS"] = self.address
        env.pop("NO_AT_BRIDGE", None)
        done = subprocess.run(["/usr/bin/python3", "-c", _ACCESSIBILITY_PROBE, *map(str, arguments)], env=env,
                              capture_output=True, text=True, timeout=30)
        if done.returncode != 0:
            raise RuntimeError("accessibility probe failed:\n" + done.stderr)
        import json
        return json.loads(done.stdout)

    def tree(self, pid):
        """The accessible tree of the program with process id `pid`: nested dicts with
        "role", "name", "text" and "children"; None while it has published nothing."""
        return self._probe("tree", pid)

    def press(self, pid, role, name, timeout=30):
        """Performs the default action (a click) of the first widget of `pid` with this
        role and name, looking again while the tree is still changing; False when there
        is none within `timeout` seconds."""
        try:
            return wait_until(lambda: self._probe("press", pid, role, name), timeout, interval=0.3,
                              what="%s %r to press" % (role, name))
        except TimeoutError:
            return False


def accessible_nodes(tree, role=None, name=None):
    """The nodes of an accessible tree, depth first, optionally of one role and name."""
    found = []

    def visit(node):
        if (role is None or node["role"] == role) and (name is None or node["name"] == name):
            found.append(node)
        for child in node["children"]:
            visit(child)

    if tree:
        visit(tree)
    return found


class SecurePageServer(PageServer):
    """The page server speaking HTTPS on 127.0.0.1 with the test keys' certificate for
    localhost (signed by their ca.pem, which test builds trust), by default on the
    update port."""

    def __init__(self, port=UPDATE_PORT, certificate=None, key=None):
        super().__init__(port)
        self.certificate = certificate or os.path.join(KEY_DIR, "server.pem")
        self.key = key or os.path.join(KEY_DIR, "server.key")

    def start(self):
        import ssl
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(self.certificate, self.key)
        super().start()
        # Nothing has connected yet: the listening socket is wrapped before any client
        # starts. Handshakes happen on each request's own thread.
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True,
                                                 do_handshake_on_connect=False)
        return self


def click_window_centre(display, window, modifiers=()):
    """Raises `window` and clicks the primary button at its centre, holding `modifiers`
    (xdotool key names such as "ctrl") during the click."""
    display.activate_window(window)
    x, y, width, height = display.window_geometry(window)
    # No --sync: when the pointer is there already no motion comes, and xdotool would
    # wait for one until its own time-out.
    command = ["xdotool", "mousemove", str(x + width // 2), str(y + height // 2)]
    for key in modifiers:
        command += ["keydown", key]
    command += ["click", "1"]
    for key in reversed(modifiers):
        command += ["keyup", key]
    display.run(command)


def visible_windows_of(display, pid):
    """Ids of the visible top-level windows of the process `pid`."""
    out = display.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)])
    return sorted(int(line) for line in out.split())
