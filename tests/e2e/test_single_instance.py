"""One running client per user session: a later start hands over to the running one,
which brings its window back, and ends with exit code 0 without a window of its own."""

import fcntl
import os
import re
import signal
import socket
import struct
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

TITLE = "Oltrevan"
IDENTIFIER = "com.brisemont.platform"
HAND_OVER_CLIENT = harness.build_output("tests/e2e/hand_over_client")
ACTIVATION_REQUESTS = harness.build_output("tests/e2e/activation_requests")
CURRENT_TAG = 1543
MAX_PAYLOAD = 1024 * 1024


# A toolkit window that tells the window manager when the user last used it.
OTHER_WINDOW = r"""
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
window = Gtk.Window(title="outra janela")
window.set_default_size(1600, 1000)
window.move(0, 0)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
"""


def start_page():
    return harness.html_page("<h1>Oltrevan</h1>", head=harness.SIGNAL_SCRIPT
                             + "<script>addEventListener('load', () => signal('loaded'));</script>")


def runtime_dir(session):
    return os.path.join(session.home, "runtime")


def socket_path(session):
    return os.path.join(runtime_dir(session), IDENTIFIER + "-siw")


def record(tag, payload, length=None):
    return struct.pack("<QI", tag, len(payload) if length is None else length) + payload


def active_window(display):
    found = display.run(["xprop", "-root", "_NET_ACTIVE_WINDOW"]).split()
    return int(found[-1], 16) if found and found[-1].startswith("0x") else None


def is_minimised(display, window):
    return "_NET_WM_STATE_HIDDEN" in display.run(["xprop", "-id", str(window), "_NET_WM_STATE"])


def last_user_time(display, window):
    """The time of the user's latest action in `window`, as it told the window manager
    (on the window itself or on the window it names for that)."""
    holders = [window]
    named = re.search(r"window id # (0x[0-9a-f]+)",
                      display.run(["xprop", "-id", str(window), "_NET_WM_USER_TIME_WINDOW"]))
    if named:
        holders.append(int(named.group(1), 16))
    times = [re.search(r"= (\d+)", display.run(["xprop", "-id", str(h), "_NET_WM_USER_TIME"])) for h in holders]
    return max((int(t.group(1)) for t in times if t), default=None)


def minimise(display, window):
    display.minimise_window(window)


class ActivationRequests:
    """The requests to activate a window sent on a display, with their timestamps."""

    def __init__(self, display):
        self.process = subprocess.Popen([ACTIVATION_REQUESTS], env=display.environment(os.environ),
                                        stdout=subprocess.PIPE, text=True)
        if self.process.stdout.readline().strip() != "ready":
            raise RuntimeError("the request recorder did not start")
        self.seen = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            window, _, timestamp = (int(value) for value in line.split())
            self.seen.append((window, timestamp))

    def timestamps_for(self, window):
        return [timestamp for seen_window, timestamp in self.seen if seen_window == window]

    def stop(self):
        self.process.kill()
        self.process.wait()
        self.process.stdout.close()


class ChildWatch:
    """Records the names of the processes that `pid` starts until it ends."""

    def __init__(self, pid):
        self.pid = pid
        self.names = set()
        self.thread = threading.Thread(target=self._watch, daemon=True)
        self.thread.start()

    def _watch(self):
        while os.path.exists("/proc/%d" % self.pid):
            for child in self._read("/proc/%d/task/%d/children" % (self.pid, self.pid)).split():
                self.names.add(self._read("/proc/%s/comm" % child).strip())
            time.sleep(0.002)

    @staticmethod
    def _read(path):
        try:
            with open(path) as f:
                return f.read()
        except OSError:
            return ""

    def finish(self):
        self.thread.join(30)
        return self.names


class SingleInstance(unittest.TestCase):
    def first_client(self, session, **options):
        client = session.start_client(**options)
        window = harness.wait_until(lambda: (harness.visible_windows_of(session.display, client.pid) or [None])[0],
                                    60, what="the first window")
        return client, window

    def assert_hands_over(self, session, first_window, *arguments, binary=None, extra_env=None):
        """A later start ends with 0, opens no window, starts no web engine, and the first
        window ends up shown and active."""
        display = session.display
        later = session.start_client(arguments=arguments, binary=binary, extra_env=extra_env)
        children = ChildWatch(later.pid)
        self.assertEqual(later.wait(30), 0, later.stderr())
        started = children.finish()
        self.assertFalse([name for name in started if name.startswith("WebKit")], started)
        self.assertEqual(display.find_windows(TITLE), [first_window])
        harness.wait_until(lambda: not is_minimised(display, first_window) and active_window(display) == first_window,
                           20, what="the first window restored and active (active: %r)" % active_window(display))
        return later

    def test_a_second_start_brings_the_first_window_back_and_ends(self):
        with harness.Session() as session:
            session.pages.add("/", start_page())
            first, window = self.first_client(session)
            session.pages.wait_for_request("/signal/loaded")
            display = session.display

            # Minimised.
            minimise(display, window)
            self.assert_hands_over(session, window, "--qualquer", "argumento")

            # Behind another window that the user has just clicked: a window manager that
            # keeps focus from being stolen lets ours forward only when its request is
            # not older than that click.
            other = subprocess.Popen(["/usr/bin/python3", "-c", OTHER_WINDOW],
                                     env=display.environment(dict(os.environ, NO_AT_BRIDGE="1")),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            requests = ActivationRequests(display)
            try:
                other_window = display.wait_for_window("outra janela", 30)
                before = last_user_time(display, other_window)
                display.run(["xdotool", "mousemove", "400", "300", "click", "1"])
                harness.wait_until(lambda: active_window(display) == other_window, 10, what="the other window active")
                clicked = harness.wait_until(lambda: (last_user_time(display, other_window) or 0) > (before or 0) and
                                             last_user_time(display, other_window), 10, what="the click's time")
                self.assert_hands_over(session, window)
                stamps = harness.wait_until(lambda: requests.timestamps_for(window), 10, what="an activation request")
                self.assertTrue(all(stamp >= clicked for stamp in stamps), (stamps, clicked))
            finally:
                requests.stop()
                other.kill()
                other.wait()
            self.assertTrue(first.running(), first.stderr())
            # Only the first instance loaded the start address.
            self.assertEqual(len(session.pages.requests_for("/")), 1)

    def test_a_start_is_guarded_wherever_its_user_runs_it(self):
        """Both starts in one of the places a user may run the client from: the second
        hands over, the first window comes back."""
        uid = os.getuid()

        def long_runtime_folder(session):
            # The socket's own path there would not fit a socket address.
            folder = session.home + "/r"
            folder += "r" * (100 - len(folder))
            os.makedirs(folder, mode=0o700)
            return {"XDG_RUNTIME_DIR": folder}

        def fallback_taken_by_another_user(session):
            # No usable runtime folder, and in the system's temporary folder the place of
            # the old fallback is somebody else's, made before any start.
            temporary = os.path.join(session.home, "tmp")
            os.makedirs(temporary)
            os.chmod(temporary, 0o1777)
            taken = os.path.join(temporary, "%s-%d" % (IDENTIFIER, uid))
            os.makedirs(taken, mode=0o700)
            os.chown(taken, 65534, 65534)
            return {"XDG_RUNTIME_DIR": "", "TMPDIR": temporary}

        for name, arrange in (("runtime folder of 100 characters", long_runtime_folder),
                              ("fallback taken first by another user", fallback_taken_by_another_user)):
            with self.subTest(name), harness.Session() as session:
                session.pages.add("/", start_page())
                environment = arrange(session)
                first, window = self.first_client(session, extra_env=environment)
                minimise(session.display, window)
                self.assert_hands_over(session, window, extra_env=environment)
                self.assertTrue(first.running(), first.stderr())
                self.assertEqual(len(session.pages.requests_for("/")), 1)
                if environment.get("XDG_RUNTIME_DIR") == "":
                    folder = os.path.join(session.cache_home, "%s-%d" % (IDENTIFIER, uid))
                    self.assertEqual(os.stat(folder).st_mode & 0o777, 0o700)
                    self.assertTrue(os.path.exists(os.path.join(folder, IDENTIFIER + "-siw")))

    def test_a_later_start_hands_over_without_a_display_or_with_a_command_line_over_the_bound(self):
        with harness.Session() as session:
            session.pages.add("/", start_page())
            first, window = self.first_client(session)
            # Each argument within the system's bound for one, 1.2 MiB in all.
            long_arguments = ["%02d" % i + "a" * (100 * 1024) for i in range(12)]
            cases = [
                ("a 1.2 MiB command line", {"arguments": long_arguments}),
                ("no DISPLAY", {"binary": "/usr/bin/env", "arguments": ["-u", "DISPLAY", harness.BINARY]}),
                ("a DISPLAY nobody serves", {"extra_env": {"DISPLAY": ":97"}}),
                ("Wayland without a compositor", {"extra_env": {"GDK_BACKEND": "wayland"}}),
            ]
            for name, start in cases:
                with self.subTest(name):
                    minimise(session.display, window)
                    later = self.assert_hands_over(session, window, *start.get("arguments", ()),
                                                   binary=start.get("binary"), extra_env=start.get("extra_env"))
                    self.assertEqual(later.stderr(), "")
            self.assertTrue(first.running(), first.stderr())
            self.assertEqual(len(session.pages.requests_for("/")), 1)

    def test_a_later_start_ends_with_0_when_the_holder_of_the_lock_never_answers(self):
        with harness.Session() as session:
            session.pages.add("/", start_page())
            lock = open(os.path.join(runtime_dir(session), IDENTIFIER + "-sim"), "w")
            fcntl.flock(lock, fcntl.LOCK_EX)
            try:
                # Nobody listens: the start looks for a while, then gives up.
                alone = session.start_client()
                self.assertEqual(alone.wait(60), 0, alone.stderr())

                # Somebody listens and reads, but never answers.
                listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                listener.bind(socket_path(session))
                listener.listen()
                unanswered = session.start_client(arguments=("--um", "", "dois"))
                listener.settimeout(60)
                peer, _ = listener.accept()
                peer.settimeout(60)
                received = b""
                while len(received) < 12 or len(received) < 12 + struct.unpack("<QI", received[:12])[1]:
                    chunk = peer.recv(65536)
                    self.assertTrue(chunk, "the record ended early: %r" % received)
                    received += chunk
                tag, length = struct.unpack("<QI", received[:12])
                self.assertEqual(tag, CURRENT_TAG)
                self.assertEqual(received[12:], b"\0".join([session.home.encode(), harness.BINARY.encode(), b"--um",
                                                            b"", b"dois"]))
                self.assertEqual(unanswered.wait(60), 0, unanswered.stderr())
                peer.close()
                listener.close()
                self.assertEqual(session.display.find_windows(TITLE), [])
                self.assertEqual(session.pages.requests_for("/"), [])
            finally:
                lock.close()

    def test_ten_simultaneous_cold_starts_give_one_window(self):
        with harness.Session() as session:
            session.pages.add("/", start_page())
            clients = [session.start_client() for _ in range(10)]
            harness.wait_until(lambda: sum(c.running() for c in clients) == 1, 120, interval=0.2,
                               what="nine of ten starts ended")
            ended = [c for c in clients if not c.running()]
            self.assertEqual([c.wait() for c in ended], [0] * 9, [c.stderr() for c in ended])
            survivor = next(c for c in clients if c.running())
            window = harness.wait_until(
                lambda: (harness.visible_windows_of(session.display, survivor.pid) or [None])[0], 60,
                what="the survivor's window")
            self.assertEqual(session.display.find_windows(TITLE), [window])

    def test_a_killed_first_instance_leaves_a_stale_socket_and_the_next_start_is_first(self):
        with harness.Session() as session:
            session.pages.add("/", start_page())
            first, _ = self.first_client(session)
            first.process.send_signal(signal.SIGKILL)
            first.wait()
            self.assertTrue(os.path.exists(socket_path(session)), "no stale socket left")
            harness.wait_until(lambda: not session.display.find_windows(TITLE), 20, what="the window gone")

            second, window = self.first_client(session)
            self.assertTrue(second.running(), second.stderr())
            self.assert_hands_over(session, window)

    def test_a_start_as_another_user_runs_as_its_own_first_instance(self):
        with harness.Session() as session:
            session.pages.add("/", start_page())
            first, window = self.first_client(session)
            other_home = os.path.join(session.home, "other-user")
            environment = {"HOME": other_home}
            for key, sub in (("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache"), ("XDG_CONFIG_HOME", "config"),
                             ("XDG_STATE_HOME", "state"), ("XDG_RUNTIME_DIR", "runtime")):
                environment[key] = os.path.join(other_home, sub)
                os.makedirs(environment[key], mode=0o700)
            other, other_window = self.first_client(session, extra_env=environment)
            self.assertNotEqual(other_window, window)
            self.assertEqual(sorted(session.display.find_windows(TITLE)), sorted([window, other_window]))
            self.assertTrue(first.running() and other.running(), first.stderr() + other.stderr())

    def test_connections_that_stall_or_send_too_much_do_not_stop_a_later_start(self):
        with harness.Session() as session:
            session.pages.add("/", start_page())
            first, window = self.first_client(session)
            display = session.display
            minimise(display, window)

            def connect(data):
                peer = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                peer.connect(socket_path(session))
                peer.sendall(data)
                return peer

            silent = connect(b"")
            half_header = connect(record(CURRENT_TAG, b"")[:6])
            half_payload = connect(record(CURRENT_TAG, b"/home\0oltrevan", length=1000))
            too_long = connect(record(CURRENT_TAG, b"", length=MAX_PAYLOAD + 1))
            try:
                self.assert_hands_over(session, window)
                self.assertTrue(first.running(), first.stderr())
                # A payload over the bound is refused at once, unanswered.
                too_long.settimeout(30)
                self.assertEqual(too_long.recv(1), b"")
                # The stalled ones are dropped after their time limit, unanswered.
                for peer in (silent, half_header, half_payload):
                    peer.settimeout(60)
                    self.assertEqual(peer.recv(1), b"")
            finally:
                for peer in (silent, half_header, half_payload, too_long):
                    peer.close()

    def test_messages_of_either_form_are_answered_and_other_tags_ignored(self):
        with harness.Session() as session:
            session.pages.add("/", start_page())
            first, window = self.first_client(session)
            display = session.display
            cases = [
                (1542, b"/home|oltrevan\0ignored", True),
                (CURRENT_TAG, b"/home\0oltrevan\0", True),
                (7, b"/home\0oltrevan", False),
                # The largest payload read.
                (CURRENT_TAG, b"/home\0" + b"a" * (MAX_PAYLOAD - 6), True),
            ]
            for tag, payload, activates in cases:
                with self.subTest(tag=tag):
                    minimise(display, window)
                    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as peer:
                        peer.settimeout(30)
                        peer.connect(socket_path(session))
                        peer.sendall(record(tag, payload))
                        self.assertEqual(peer.recv(1), b"\x01")
                    if activates:
                        harness.wait_until(lambda: not is_minimised(display, window), 20, what="the window restored")
                    else:
                        # Answered only after the callback would have run: still minimised.
                        self.assertTrue(is_minimised(display, window))
                        display.activate_window(window)
            self.assertTrue(first.running(), first.stderr())

    def test_a_connection_from_another_user_is_not_served(self):
        with harness.Session() as session:
            session.pages.add("/", start_page())
            first, window = self.first_client(session)
            display = session.display
            minimise(display, window)
            # Let the other user reach the socket at all; only its credentials stop it.
            os.chmod(session.home, 0o711)
            os.chmod(runtime_dir(session), 0o711)
            os.chmod(socket_path(session), 0o777)
            sender = ("import socket, struct, sys\n"
                      "s = socket.socket(socket.AF_UNIX); s.settimeout(30); s.connect(sys.argv[1])\n"
                      "try:\n"
                      "    s.sendall(struct.pack('<QI', 1543, 0)); answer = s.recv(1)\n"
                      "except (BrokenPipeError, ConnectionResetError):\n"
                      "    answer = b''\n"
                      "sys.stdout.write(repr(answer))\n")
            done = subprocess.run([sys.executable, "-c", sender, socket_path(session)], user=65534,
                                  capture_output=True, text=True, timeout=60)
            self.assertEqual(done.stdout, "b''", done.stderr)
            self.assertTrue(is_minimised(display, window))
            self.assertTrue(first.running(), first.stderr())

    def test_a_restart_ends_with_one_client_that_is_the_first_instance(self):
        with harness.Session() as session:
            session.pages.add("/", start_page())
            triggers = os.path.join(session.home, "triggers")
            os.makedirs(triggers)
            restarting, window = self.first_client(session, binary=HAND_OVER_CLIENT,
                                                   arguments=("restart", triggers))
            session.pages.wait_for_request("/signal/loaded")
            open(os.path.join(triggers, "go"), "w").close()
            # The same process runs again and loads the start address in a window of its
            # own (which the display may give the old window's id).
            session.pages.wait_for_request("/signal/loaded", count=2)
            new_window = harness.wait_until(lambda: harness.visible_windows_of(session.display, restarting.pid), 60,
                                            what="the restarted window")[0]
            self.assertTrue(restarting.running(), restarting.stderr())
            self.assertEqual(session.display.find_windows(TITLE), [new_window])
            self.assert_hands_over(session, new_window)

    def test_an_installer_started_after_the_clean_up_starts_a_first_instance(self):
        with harness.Session() as session:
            session.pages.add("/", start_page())
            triggers = os.path.join(session.home, "triggers")
            os.makedirs(triggers)
            ending, window = self.first_client(session, binary=HAND_OVER_CLIENT,
                                               arguments=("hand-over", triggers, harness.BINARY))
            open(os.path.join(triggers, "go"), "w").close()
            # The new client opens its own window while the old process still runs.
            new_window = harness.wait_until(
                lambda: [w for w in session.display.find_windows(TITLE) if w != window], 60,
                what="the new client's window")[0]
            new_pid = int(session.display.run(["xdotool", "getwindowpid", str(new_window)]))
            try:
                self.assertTrue(ending.running(), ending.stderr())
                open(os.path.join(triggers, "end"), "w").close()
                self.assertEqual(ending.wait(30), 0, ending.stderr())
                self.assert_hands_over(session, new_window)
            finally:
                os.kill(new_pid, signal.SIGTERM)


if __name__ == "__main__":
    unittest.main(verbosity=2)
