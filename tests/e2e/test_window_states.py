"""The place a maximized or full-screen main window comes back to: the frame's
position just before the state was taken, however it was taken (the title bar, the
window manager asked by another program, the program itself), on a first run as on
later ones, and after a restart too."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from test_window_geometry import (GeometryRun, add_start_page, centred, double_click_title_bar,  # noqa: E402
                                  is_maximized, read_table, record, rendered, request_window_state, write_file)

MAXIMIZED = ("MAXIMIZED_VERT", "MAXIMIZED_HORZ")
FULLSCREEN = ("FULLSCREEN",)


def is_fullscreen(display, window):
    return "_NET_WM_STATE_FULLSCREEN" in display.run(["xprop", "-id", str(window), "_NET_WM_STATE"])


class Way:
    """One way a window is made maximized or full screen, and the way back."""

    def __init__(self, name, member, holds, enter, leave):
        self.name, self.member, self.holds, self.enter, self.leave = name, member, holds, enter, leave


def by_request(states):
    return (lambda display, window: request_window_state(display, window, True, states),
            lambda display, window: request_window_state(display, window, False, states))


TITLE_BAR = Way("a double click on the title bar", "maximized", is_maximized, double_click_title_bar,
                double_click_title_bar)
MAXIMIZE_REQUEST = Way("the window manager asked to maximize", "maximized", is_maximized, *by_request(MAXIMIZED))
FULLSCREEN_REQUEST = Way("the window manager asked for full screen", "fullscreen", is_fullscreen,
                         *by_request(FULLSCREEN))
# The program maximizes the window itself when it comes back maximized; the user
# leaves it by the title bar.
PROGRAM = Way("the program, restoring a maximized window", "maximized", is_maximized, None, double_click_title_bar)

REMEMBERED = {"width": 1100, "height": 700, "x": 130, "y": 70}


class WindowStates(unittest.TestCase):
    def check(self, way, earlier):
        """Runs the program (with `earlier` as its file, or none), lets `way` take the
        state, ends it; then checks the file and that a restart leaves the state to
        the place and size the window had just before."""
        with harness.Session() as session:
            add_start_page(session)
            if earlier:
                write_file(session, rendered({"main": earlier}))
            run = GeometryRun(session)
            display, window = run.display, run.window
            if way.enter is None:
                run.settle("the window in its state", lambda: way.holds(display, window))
                place, size = (earlier["prev_x"], earlier["prev_y"]), (earlier["width"], earlier["height"])
            else:
                if earlier:
                    place, size = (earlier["x"], earlier["y"]), (earlier["width"], earlier["height"])
                    run.settle("the remembered place", lambda: display.frame_geometry(window)[:2] == place
                               and display.window_geometry(window)[2:] == size)
                else:
                    run.settle("the window centred", lambda: centred(display, window))
                    place, size = display.frame_geometry(window)[:2], (1440, 900)
                way.enter(display, window)
                run.settle("the window in its state", lambda: way.holds(display, window))
            run.close()

            table, _ = read_table(session)
            entry = table["main"]
            self.assertTrue(entry[way.member])
            self.assertEqual((entry["prev_x"], entry["prev_y"]), place, "the place to come back to")
            self.assertEqual((entry["width"], entry["height"]), size, "the size to come back to")

            again = GeometryRun(session)
            again.settle("the window back in its state", lambda: way.holds(display, again.window))
            way.leave(display, again.window)
            again.settle("the place and size it had just before",
                         lambda: not way.holds(display, again.window)
                         and display.frame_geometry(again.window)[:2] == place
                         and display.window_geometry(again.window)[2:] == size)
            again.close()

    def test_the_place_to_come_back_to_is_the_one_just_before_the_state(self):
        later = record(**REMEMBERED)
        cases = [
            ("first run", TITLE_BAR, None),
            ("first run", MAXIMIZE_REQUEST, None),
            ("first run", FULLSCREEN_REQUEST, None),
            ("later run", TITLE_BAR, later),
            ("later run", MAXIMIZE_REQUEST, later),
            ("later run", FULLSCREEN_REQUEST, later),
            ("later run", PROGRAM, record(width=1100, height=700, x=0, y=0, prev_x=130, prev_y=70, maximized=True)),
        ]
        for run_kind, way, earlier in cases:
            with self.subTest("%s, %s" % (run_kind, way.name)):
                self.check(way, earlier)


if __name__ == "__main__":
    unittest.main(verbosity=2)
