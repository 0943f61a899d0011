"""The main window comes back where the user left it: the window geometry file in the
user's configuration folder is written when the program ends through its window and
read at the next start."""

import ctypes
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

TITLE = "Oltrevan"
MEMBERS = ("width", "height", "x", "y", "prev_x", "prev_y", "maximized", "visible", "decorated", "fullscreen")


def geometry_file(session):
    return os.path.join(session.config_home, "com.brisemont.platform", ".window-state.json")


def rendered(table):
    """The file's bytes for `table` (label -> member dict), in the program's layout."""
    def value(v):
        return ("true" if v else "false") if isinstance(v, bool) else str(v)

    if not table:
        return b"{}"
    entries = []
    for label, geometry in table.items():
        members = ",\n".join('    "%s": %s' % (name, value(geometry[name])) for name in MEMBERS)
        entries.append("  %s: {\n%s\n  }" % (json.dumps(label), members))
    return ("{\n" + ",\n".join(entries) + "\n}").encode()


def read_table(session):
    with open(geometry_file(session), "rb") as f:
        content = f.read()
    return json.loads(content), content


def write_file(session, content):
    os.makedirs(os.path.dirname(geometry_file(session)), exist_ok=True)
    with open(geometry_file(session), "wb") as f:
        f.write(content)


def record(**members):
    """A remembered geometry: the default record with `members` changed."""
    geometry = {"width": 0, "height": 0, "x": 0, "y": 0, "prev_x": 0, "prev_y": 0, "maximized": False,
                "visible": True, "decorated": True, "fullscreen": False}
    geometry.update(members)
    return geometry


def is_maximized(display, window):
    state = display.run(["xprop", "-id", str(window), "_NET_WM_STATE"])
    return "_NET_WM_STATE_MAXIMIZED_VERT" in state and "_NET_WM_STATE_MAXIMIZED_HORZ" in state


def double_click_title_bar(display, window):
    """Toggles maximized the way a user does: a double click on the window's title bar."""
    x, y, width, _ = display.frame_geometry(window)
    top = display.frame_extents(window)[2]
    display.activate_window(window)
    display.run(["xdotool", "mousemove", str(x + width // 3), str(y + top // 2), "click", "--repeat", "2",
                 "--delay", "80", "1"])


def split_into_monitors(display, monitors):
    """Gives the display's one screen the monitors `monitors` ((x, y, width, height)
    each, the first primary) through RandR, as a two-monitor desk would have."""
    xlib = ctypes.CDLL("libX11.so.6")
    xrandr = ctypes.CDLL("libXrandr.so.2")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]

    class MonitorInfo(ctypes.Structure):
        _fields_ = [("name", ctypes.c_ulong), ("primary", ctypes.c_int), ("automatic", ctypes.c_int),
                    ("noutput", ctypes.c_int), ("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                    ("height", ctypes.c_int), ("mwidth", ctypes.c_int), ("mheight", ctypes.c_int),
                    ("outputs", ctypes.c_void_p)]

    xrandr.XRRAllocateMonitor.restype = ctypes.POINTER(MonitorInfo)
    xrandr.XRRAllocateMonitor.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xrandr.XRRSetMonitor.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(MonitorInfo)]
    xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = xlib.XOpenDisplay(display.name.encode())
    if not connection:
        raise RuntimeError("cannot open display %s" % display.name)
    root = xlib.XDefaultRootWindow(connection)
    for index, (x, y, width, height) in enumerate(monitors):
        monitor = xrandr.XRRAllocateMonitor(connection, 0)
        monitor.contents.name = xlib.XInternAtom(connection, b"TEST-%d" % index, 0)
        monitor.contents.primary = 1 if index == 0 else 0
        monitor.contents.automatic = 0
        monitor.contents.x, monitor.contents.y = x, y
        monitor.contents.width, monitor.contents.height = width, height
        monitor.contents.mwidth, monitor.contents.mheight = width // 4, height // 4
        xrandr.XRRSetMonitor(connection, root, monitor)
    xlib.XSync(connection, 0)
    xlib.XCloseDisplay(connection)


class GeometryRun:
    """One run of the program in a session: started, its page loaded, its window found."""

    def __init__(self, session, **start):
        self.session = session
        self.display = session.display
        loaded_before = len(session.pages.requests_for("/signal/loaded"))
        self.client = session.start_client(**start)
        self.window = session.wait_for_window(TITLE)
        session.pages.wait_for_request("/signal/loaded", count=loaded_before + 1)

    def settle(self, what, predicate, timeout=10):
        return harness.wait_until(predicate, timeout, what=what)

    def move_and_resize(self, x, y, width, height):
        """Moves the frame to (x, y) and sizes the client area as a user would, and waits
        until the window manager has done both."""
        display, window = self.display, self.window
        before = display.frame_geometry(window)[:2]
        display.move_window(window, x, y)
        display.resize_window(window, width, height)
        self.settle("the move and resize", lambda: display.window_geometry(window)[2:] == (width, height)
                    and display.frame_geometry(window)[:2] not in ((0, 0), before))

    def close(self):
        """Ends the program through its window, as the user does."""
        self.display.close_window(self.window)
        exit_code = self.client.wait(60)
        if exit_code != 0:
            raise AssertionError("exit code %d: %s" % (exit_code, self.client.stderr()))


def add_start_page(session):
    session.pages.add("/", harness.html_page(
        "<h1>P&aacute;gina</h1>",
        head=harness.SIGNAL_SCRIPT + "<script>addEventListener('load', () => signal('loaded'));</script>"))


class WindowGeometry(unittest.TestCase):
    def centred(self, display, window, tolerance=1):
        """Centred with its frame, give or take the rounding of (logical) halves."""
        x, y, width, height = display.frame_geometry(window)
        return (abs(x + width / 2 - display.width / 2) <= tolerance
                and abs(y + height / 2 - display.height / 2) <= tolerance)

    def test_first_run_writes_the_single_entry_main_at_exit(self):
        with harness.Session() as session:
            add_start_page(session)
            self.assertFalse(os.path.exists(geometry_file(session)))
            run = GeometryRun(session)
            run.settle("the window centred", lambda: self.centred(run.display, run.window))
            x, y, _, _ = run.display.frame_geometry(run.window)
            run.close()

            table, content = read_table(session)
            self.assertEqual(list(table), ["main"])
            self.assertEqual(table["main"], record(width=1440, height=900, x=x, y=y))
            self.assertEqual(content, rendered(table))

    def test_moved_and_resized_window_comes_back_with_the_same_place_and_size(self):
        with harness.Session() as session:
            add_start_page(session)
            run = GeometryRun(session)
            display = run.display
            run.settle("the window centred", lambda: self.centred(display, run.window))
            run.move_and_resize(130, 70, 1200, 750)
            self.assertFalse(self.centred(display, run.window))
            frame_x, frame_y, _, _ = display.frame_geometry(run.window)
            run.close()

            table, _ = read_table(session)
            self.assertEqual((table["main"]["x"], table["main"]["y"]), (frame_x, frame_y))
            self.assertEqual((table["main"]["width"], table["main"]["height"]), (1200, 750))

            again = GeometryRun(session)
            again.settle("the same place and size",
                         lambda: display.frame_geometry(again.window)[:2] == (frame_x, frame_y)
                         and display.window_geometry(again.window)[2:] == (1200, 750))
            again.close()
            table_after, _ = read_table(session)
            self.assertEqual(table_after, table)

    def test_window_maximized_at_exit_starts_maximized_and_unmaximizes_to_the_remembered_size(self):
        with harness.Session() as session:
            add_start_page(session)
            run = GeometryRun(session)
            display = run.display
            run.settle("the window centred", lambda: self.centred(display, run.window))
            run.move_and_resize(90, 60, 1100, 700)
            self.assertFalse(self.centred(display, run.window))
            place = display.frame_geometry(run.window)[:2]
            double_click_title_bar(display, run.window)
            run.settle("the window maximized", lambda: is_maximized(display, run.window))
            run.close()

            table, _ = read_table(session)
            self.assertTrue(table["main"]["maximized"])
            self.assertEqual((table["main"]["width"], table["main"]["height"]), (1100, 700))
            self.assertEqual((table["main"]["prev_x"], table["main"]["prev_y"]), place)

            # Coming back maximized changes nothing of what is remembered: the window
            # manager's placing of the restored window is not taken for a move.
            again = GeometryRun(session)
            again.settle("the window maximized", lambda: is_maximized(display, again.window))
            again.close()
            self.assertEqual(read_table(session)[0], table)

            again = GeometryRun(session)
            again.settle("the window maximized", lambda: is_maximized(display, again.window))
            double_click_title_bar(display, again.window)
            again.settle("the remembered size", lambda: not is_maximized(display, again.window)
                         and display.window_geometry(again.window)[2:] == (1100, 700))
            again.settle("the remembered place", lambda: display.frame_geometry(again.window)[:2] == place)
            again.close()

    def test_place_on_a_monitor_that_is_gone_keeps_the_window_centred_with_the_remembered_size(self):
        home = tempfile.mkdtemp(prefix="oltrevan-e2e-")
        try:
            # Two monitors side by side, then the second one gone.
            with harness.Session(keep_home=home, screen=(3200, 1080)) as session:
                split_into_monitors(session.display, [(0, 0, 1920, 1080), (1920, 0, 1280, 1024)])
                add_start_page(session)
                run = GeometryRun(session)
                display = run.display
                run.move_and_resize(2000, 100, 1100, 700)
                run.settle("the window on the second monitor", lambda: display.frame_geometry(run.window)[0] >= 1920)
                run.close()
                table, _ = read_table(session)
                self.assertGreaterEqual(table["main"]["x"], 1920)

            with harness.Session(keep_home=home) as session:
                add_start_page(session)
                run = GeometryRun(session)
                display = run.display
                run.settle("the window centred with the remembered size",
                           lambda: self.centred(display, run.window)
                           and display.window_geometry(run.window)[2:] == (1100, 700))
                run.close()
        finally:
            if not os.environ.get("OLTREVAN_KEEP_E2E_HOME"):
                shutil.rmtree(home, ignore_errors=True)

    def test_each_unusable_file_gives_the_built_in_geometry(self):
        good = '"width": 1100, "height": 700, "x": 40, "y": 30, "prev_x": 0, "prev_y": 0, ' \
               '"maximized": false, "visible": true, "decorated": true, "fullscreen": false'
        cases = {
            "truncated": '{"main": {%s}' % good,
            "text after the document": '{"main": {%s}} x' % good,
            "missing member": '{"main": {%s}}' % good.replace('"fullscreen": false', '"other": 1'),
            "fraction": '{"main": {%s}}' % good.replace('"width": 1100', '"width": 1100.0'),
            "negative width": '{"main": {%s}}' % good.replace('"width": 1100', '"width": -1100'),
            "string for a boolean": '{"main": {%s}}' % good.replace('"maximized": false', '"maximized": "false"'),
            "member twice": '{"main": {%s, "x": 40}}' % good,
        }
        with harness.Session() as session:
            add_start_page(session)
            for name, content in cases.items():
                with self.subTest(name):
                    write_file(session, content.encode())
                    run = GeometryRun(session)
                    display = run.display
                    run.settle("the built-in size, centred", lambda: self.centred(display, run.window)
                               and display.window_geometry(run.window)[2:] == (1440, 900))
                    run.close()
                    # The unusable file is replaced by the window as it was.
                    table, _ = read_table(session)
                    self.assertEqual((table["main"]["width"], table["main"]["height"]), (1440, 900))
            # The same file without its defect is used.
            write_file(session, ('{"main": {%s}}' % good).encode())
            run = GeometryRun(session)
            run.settle("the remembered size", lambda: run.display.window_geometry(run.window)[2:] == (1100, 700)
                       and run.display.frame_geometry(run.window)[:2] == (40, 30))
            run.close()

    def test_file_holds_physical_pixels_at_a_doubled_display_scale(self):
        with harness.Session(screen=(3840, 2160)) as session:
            add_start_page(session)
            run = GeometryRun(session, extra_env={"GDK_SCALE": "2"})
            display = run.display
            run.settle("the window centred", lambda: self.centred(display, run.window, tolerance=2))
            display.move_window(run.window, 300, 200)
            run.settle("the move", lambda: not self.centred(display, run.window, tolerance=2))
            place = display.frame_geometry(run.window)[:2]
            run.close()
            table, _ = read_table(session)
            self.assertEqual((table["main"]["width"], table["main"]["height"]), (2880, 1800))
            self.assertEqual((table["main"]["x"], table["main"]["y"]), place)

            again = GeometryRun(session, extra_env={"GDK_SCALE": "2"})
            again.settle("the same place and size", lambda: display.frame_geometry(again.window)[:2] == place
                         and display.window_geometry(again.window)[2:] == (2880, 1800))
            again.close()

    def test_a_save_that_cannot_complete_leaves_the_previous_file_whole(self):
        # The program runs in a mount namespace of its own where its configuration
        # folder is a tiny file system, filled up before it starts.
        unshare = ["unshare", "--mount"] if os.geteuid() == 0 else ["unshare", "--mount", "--map-root-user"]
        probe = subprocess.run(unshare + ["sh", "-c", "mount -t tmpfs -o size=64k tmpfs /mnt"], capture_output=True,
                               text=True)
        if probe.returncode != 0:
            self.skipTest("cannot mount a small file system in a mount namespace here: " + probe.stderr.strip())
        # The previous file fills one page of the file system exactly; the new one,
        # a few digits longer after the move, needs a second page, which is not there.
        page = 4096
        entries = {"main": record(width=1100, height=700, x=40, y=30), "": record(width=1)}
        padding = page - len(rendered(entries))
        entries = {"main": entries["main"], "p" * padding: entries[""]}
        previous = rendered(entries)
        self.assertEqual(len(previous), page)
        script = r"""
            set -e
            mount -t tmpfs -o size=64k tmpfs "$FOLDER"
            printf '%s' "$PREVIOUS" > "$FOLDER/.window-state.json"
            dd if=/dev/zero of="$FOLDER/filler" bs=4096 2>/dev/null || true
            set +e
            "$PROGRAM"
            code=$?
            cat "$FOLDER/.window-state.json" > "$OUT/after.json"
            ls -A "$FOLDER" > "$OUT/listing"
            exit $code
        """
        with harness.Session() as session:
            add_start_page(session)
            folder = os.path.dirname(geometry_file(session))
            os.makedirs(folder)
            out = os.path.join(session.home, "output")
            run = GeometryRun(session, binary=unshare[0], arguments=unshare[1:] + ["sh", "-c", script],
                              extra_env={"FOLDER": folder, "PREVIOUS": previous.decode(), "OUT": out,
                                         "PROGRAM": harness.BINARY})
            display = run.display
            run.settle("the remembered place", lambda: display.frame_geometry(run.window)[:2] == (40, 30))
            # Something new to write.
            display.move_window(run.window, 200, 150)
            run.settle("the move", lambda: display.frame_geometry(run.window)[:2] != (40, 30))
            run.close()
            with open(os.path.join(out, "after.json"), "rb") as f:
                self.assertEqual(f.read(), previous)
            with open(os.path.join(out, "listing")) as f:
                self.assertEqual(sorted(f.read().split()), [".window-state.json", "filler"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
