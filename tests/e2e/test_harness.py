"""The end-to-end harness itself: a display takes a number no other server holds, tries
again with a fresh number when its server does not start, and says in Xvfb's own
words why it gave up; window steps wait for the window manager and reach the window."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

# A toolkit window that ends its program when it is closed.
WINDOW = r"""
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
window = Gtk.Window(title="janela de teste")
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
"""


class DrawnNumbers:
    """Makes the display's number draws give `first` (a list) before drawing freely again."""

    def __init__(self, first):
        self.first = list(first)
        self.drawn = []
        self.original = harness._unused_display_number

    def __enter__(self):
        def draw():
            number = self.first.pop(0) if self.first else self.original()
            self.drawn.append(number)
            return number

        harness._unused_display_number = draw
        return self

    def __exit__(self, *exc):
        harness._unused_display_number = self.original
        return False


def number_of(display):
    return int(display.name[1:])


class Harness(unittest.TestCase):
    def setUp(self):
        self.taken = harness.Display(640, 480).start()
        self.addCleanup(self.taken.stop)

    def test_a_display_holds_its_number_and_another_display_takes_another(self):
        self.assertEqual(harness._lock_holder(number_of(self.taken)), self.taken.xvfb.pid)
        with DrawnNumbers([number_of(self.taken)]) as numbers:
            other = harness.Display(640, 480).start()
        try:
            # The first draw was taken: the display tried again with a fresh number.
            self.assertEqual(numbers.drawn[0], number_of(self.taken))
            self.assertEqual(len(numbers.drawn), 2)
            self.assertNotEqual(other.name, self.taken.name)
            self.assertEqual(harness._lock_holder(number_of(other)), other.xvfb.pid)
            self.assertIn("window id", other.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]))
        finally:
            other.stop()
        self.assertTrue(self.taken.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]))

    def test_a_display_that_cannot_start_says_why_in_the_servers_words(self):
        number = number_of(self.taken)
        with DrawnNumbers([number] * harness.DISPLAY_ATTEMPTS):
            with self.assertRaises(harness.DisplayStartError) as raised:
                harness.Display(640, 480).start()
        message = str(raised.exception)
        self.assertIn("in %d attempts" % harness.DISPLAY_ATTEMPTS, message)
        self.assertEqual(message.count("Server is already active for display %d" % number),
                         harness.DISPLAY_ATTEMPTS, message)

    def test_window_steps_reach_a_window_that_has_just_appeared(self):
        display = self.taken
        program = subprocess.Popen(["/usr/bin/python3", "-c", WINDOW],
                                   env=display.environment(dict(os.environ, NO_AT_BRIDGE="1")),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            window = display.wait_for_window("janela de teste")
            self.assertTrue(display.is_managed(window))
            display.minimise_window(window)
            display.activate_window(window)
            self.assertEqual(display.active_window(), window)
            self.assertTrue(display.close_window(window))
            self.assertEqual(program.wait(30), 0, program.stderr.read())
            self.assertEqual(display.find_windows("janela de teste"), [])
        finally:
            if program.poll() is None:
                program.kill()
                program.wait()
            program.stderr.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
