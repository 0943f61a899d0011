"""The main window comes back where the user left it: the window geometry file in the
user's configuration folder is written when the program ends through its window and
read at the next start."""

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


def request_window_state(display, window, add, states):
    """Asks the window manager to add or remove `states` of `window`, as a pager does."""
    display.request_window_state(window, add, states)


# An X server whose screen has real RandR outputs, two of them side by side at most:
# the toolkit counts a monitor only where a connected output shows it.
DUMMY_SERVER_CONFIG = """
Section "ServerFlags"
  Option "DontVTSwitch" "true"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
EndSection
Section "Device"
  Identifier "card"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "card"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 3200 1080
  EndSubSection
EndSection
"""

# Prints the monitors GDK reports on $DISPLAY, as JSON [[x, y, width, height], ...].
GDK_MONITORS = """
import json, gi
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk
display = Gdk.Display.get_default()
areas = [display.get_monitor(i).get_geometry() for i in range(display.get_n_monitors())]
print(json.dumps([[a.x, a.y, a.width, a.height] for a in areas]))
"""


class MonitorsDisplay(harness.Display):
    """The session's display on an X server with the dummy video driver, whose outputs
    are set with xrandr as a desk's monitors would be, with openbox as on Xvfb."""

    server_program = "Xorg"

    def __init__(self, folder):
        super().__init__(3200, 1080)
        self.folder = folder

    def server_command(self):
        os.makedirs(self.folder, exist_ok=True)
        config = os.path.join(self.folder, "xorg.conf")
        with open(config, "w") as f:
            f.write(DUMMY_SERVER_CONFIG)
        return ["Xorg", self.name, "-config", config, "-configdir", self.folder, "-noreset", "-nolisten", "tcp",
                "-novtswitch", "-sharevts", "-logfile", os.path.join(self.folder, "xorg.log")]

    def set_monitors(self, second):
        """A 1920x1080 monitor at the left, and with `second` a 1280x1024 one to its
        right; the screen's size follows."""
        command = ["xrandr", "--output", "DUMMY0", "--primary", "--mode", "1920x1080", "--pos", "0x0"]
        if second:
            self.run(["xrandr", "--addmode", "DUMMY1", "1280x1024"])
            command += ["--output", "DUMMY1", "--mode", "1280x1024", "--pos", "1920x0", "--fb", "3200x1080"]
        else:
            command += ["--output", "DUMMY1", "--off", "--fb", "1920x1080"]
        done = subprocess.run(command, env=self.environment(os.environ), capture_output=True, text=True)
        if done.returncode != 0:
            raise RuntimeError("xrandr failed: " + done.stderr)
        # The driver tells an output connected once it drives a monitor, but the server
        # only asks it again on a full look at its outputs, which the toolkit never makes.
        self.run(["xrandr", "--query"])
        self.width = 3200 if second else 1920

    def toolkit_monitors(self):
        """The monitors the toolkit itself reports on this display: [(x, y, width, height)]."""
        done = subprocess.run(["/usr/bin/python3", "-c", GDK_MONITORS], env=self.environment(os.environ),
                              capture_output=True, text=True)
        if done.returncode != 0:
            raise RuntimeError("cannot ask the toolkit for its monitors: " + done.stderr)
        return [tuple(area) for area in json.loads(done.stdout)]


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


def centred(display, window, tolerance=1):
    """Centred on the screen with its frame, give or take the rounding of (logical) halves."""
    x, y, width, height = display.frame_geometry(window)
    return abs(x + width / 2 - display.width / 2) <= tolerance and abs(y + height / 2 - display.height / 2) <= tolerance


class WindowGeometry(unittest.TestCase):
    def test_first_run_writes_the_single_entry_main_at_exit(self):
        with harness.Session() as session:
            add_start_page(session)
            self.assertFalse(os.path.exists(geometry_file(session)))
            run = GeometryRun(session)
            run.settle("the window centred", lambda: centred(run.display, run.window))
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
            run.settle("the window centred", lambda: centred(display, run.window))
            run.move_and_resize(130, 70, 1200, 750)
            self.assertFalse(centred(display, run.window))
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
            run.settle("the window centred", lambda: centred(display, run.window))
            run.move_and_resize(90, 60, 1100, 700)
            self.assertFalse(centred(display, run.window))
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

    def test_two_monitors_a_window_comes_back_on_the_second_or_visible_when_it_is_gone(self):
        left, right = (0, 0, 1920, 1080), (1920, 0, 1280, 1024)
        home = tempfile.mkdtemp(prefix="oltrevan-e2e-")
        try:
            session = harness.Session(keep_home=home)
            session.display = MonitorsDisplay(os.path.join(home, "x-server"))
            with session:
                self.left_on_the_second_monitor(session, left, right)
        finally:
            if not os.environ.get("OLTREVAN_KEEP_E2E_HOME"):
                shutil.rmtree(home, ignore_errors=True)

    def toolkit_reports(self, display, monitors):
        seen = []
        try:
            harness.wait_until(lambda: seen.append(display.toolkit_monitors()) or seen[-1] == monitors, 60,
                               what="the toolkit to report the monitors %s" % monitors)
        except TimeoutError:
            self.fail("the toolkit reports the monitors %s, not %s; the server has:\n%s" % (
                seen[-1] if seen else None, monitors, display.run(["xrandr", "--listmonitors"])))

    def left_on_the_second_monitor(self, session, left, right):
        """Left on the second monitor, the window comes back there; with that monitor
        gone, it comes back whole on the first one."""
        display = session.display
        display.set_monitors(second=True)
        # Without two monitors the toolkit knows of, the rest would prove nothing.
        self.toolkit_reports(display, [left, right])
        add_start_page(session)

        run = GeometryRun(session)
        run.move_and_resize(2000, 100, 1100, 700)
        run.settle("the window on the second monitor", lambda: display.frame_geometry(run.window)[0] >= 1920)
        place = display.frame_geometry(run.window)[:2]
        run.close()
        table, _ = read_table(session)
        self.assertEqual((table["main"]["x"], table["main"]["y"]), place)

        again = GeometryRun(session)
        again.settle("the window back on the second monitor",
                     lambda: display.frame_geometry(again.window)[:2] == place
                     and display.window_geometry(again.window)[2:] == (1100, 700))
        again.close()

        # The second monitor gone: the window comes back whole on the first one,
        # centred, with its remembered size.
        display.set_monitors(second=False)
        self.toolkit_reports(display, [left])
        last = GeometryRun(session)

        def on_the_first_monitor_centred():
            x, y, width, height = display.frame_geometry(last.window)
            return (x >= 0 and y >= 0 and x + width <= 1920 and y + height <= 1080
                    and abs(x + width / 2 - 960) <= 1 and abs(y + height / 2 - 540) <= 1
                    and display.window_geometry(last.window)[2:] == (1100, 700))

        last.settle("the window whole on the remaining monitor, centred", on_the_first_monitor_centred)
        last.close()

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
                    run.settle("the built-in size, centred", lambda: centred(display, run.window)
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

    def test_what_sits_at_the_path_never_holds_up_the_start(self):
        """A table of things at the file's path -> the start's outcome: the window
        opens, with the built-in geometry or the remembered one, and the exit leaves
        a regular file with the table, or the link and its target with it."""
        good = rendered({"main": record(width=1100, height=700, x=40, y=30)})
        built_in, remembered = "built-in", "remembered"

        def fifo(path):
            os.mkfifo(path)

        def link_to_dev_zero(path):
            os.symlink("/dev/zero", path)

        def fifty_megabytes(path):
            # A usable table, but far larger than any the program writes.
            with open(path, "wb") as f:
                f.write(good + b" " * (50 * 1024 * 1024))

        def nul_then_garbage(path):
            with open(path, "wb") as f:
                f.write(good + b"\0garbage")

        def link_to_a_file(path):
            target = os.path.join(os.path.dirname(os.path.dirname(path)), "dotfiles", "window-state.json")
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "wb") as f:
                f.write(good)
            os.symlink(target, path)
            return target

        cases = [
            ("a FIFO", fifo, built_in),
            ("a link to /dev/zero", link_to_dev_zero, built_in),
            ("a 50 MB file", fifty_megabytes, built_in),
            ("a valid entry, a NUL byte, then garbage", nul_then_garbage, built_in),
            ("a link to a file", link_to_a_file, remembered),
        ]
        for name, make, outcome in cases:
            with self.subTest(name), harness.Session() as session:
                add_start_page(session)
                path = geometry_file(session)
                os.makedirs(os.path.dirname(path))
                target = make(path)
                run = GeometryRun(session)
                display = run.display
                if outcome == built_in:
                    run.settle("the built-in size, centred", lambda: centred(display, run.window)
                               and display.window_geometry(run.window)[2:] == (1440, 900))
                else:
                    run.settle("the remembered place and size",
                               lambda: display.frame_geometry(run.window)[:2] == (40, 30)
                               and display.window_geometry(run.window)[2:] == (1100, 700))
                    run.move_and_resize(200, 150, 1050, 680)
                place = display.frame_geometry(run.window)[:2]
                run.close()
                if target:
                    # The link stays and its target holds the new table.
                    self.assertTrue(os.path.islink(path))
                    self.assertEqual(os.readlink(path), target)
                    with open(target, "rb") as f:
                        table = json.loads(f.read())
                    self.assertEqual(sorted(os.listdir(os.path.dirname(target))), ["window-state.json"])
                else:
                    self.assertFalse(os.path.islink(path))
                    table, _ = read_table(session)
                self.assertEqual((table["main"]["x"], table["main"]["y"]), place)
                self.assertEqual(sorted(os.listdir(os.path.dirname(path))), [".window-state.json"])
                self.assertTrue(os.path.exists("/dev/zero") and not os.path.isfile("/dev/zero"))

    def test_file_holds_physical_pixels_at_a_doubled_display_scale(self):
        with harness.Session(screen=(3840, 2160)) as session:
            add_start_page(session)
            run = GeometryRun(session, extra_env={"GDK_SCALE": "2"})
            display = run.display
            run.settle("the window centred", lambda: centred(display, run.window, tolerance=2))
            display.move_window(run.window, 300, 200)
            run.settle("the move", lambda: not centred(display, run.window, tolerance=2))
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
