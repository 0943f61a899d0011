"""The program starts and shows its main window on the start address; the local
origin serves the splash page, which hands over to the start address."""

import os
import shutil
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

TITLE = "Oltrevan"
SPLASH_BACKGROUND = "#0b0e14"


def start_page(body=""):
    """The page at the start address: tells the server once it has loaded."""
    return harness.html_page(
        "<h1>P&aacute;gina de teste</h1>%s" % body,
        head=harness.SIGNAL_SCRIPT
        + "<script>addEventListener('load', () => signal('loaded', 'history=' + history.length));</script>"
        + "<style>body{background:#33aa66}</style>")


class MainWindow(unittest.TestCase):
    def test_window_is_mapped_titled_sized_centred_and_loads_the_start_address(self):
        with harness.Session() as session:
            session.pages.add("/", start_page())
            client = session.start_client()
            window = session.wait_for_window(TITLE)
            display = session.display

            self.assertEqual(display.window_title(window), TITLE)
            session.pages.wait_for_request("/signal/loaded")

            _, _, width, height = display.window_geometry(window)
            self.assertEqual((width, height), (1440, 900))
            self.assertEqual(display.minimum_size(window), (1024, 640))

            # Centred on the screen with its frame, give or take the rounding of halves.
            def centred():
                x, y, outer_width, outer_height = display.frame_geometry(window)
                return (abs(x + outer_width / 2 - display.width / 2) <= 1
                        and abs(y + outer_height / 2 - display.height / 2) <= 1)

            harness.wait_until(centred, 10, what="the window centred, now at %r" % (display.frame_geometry(window),))

            # The window manager keeps it at its minimum size at least.
            display.resize_window(window, 600, 400)
            harness.wait_until(lambda: display.window_geometry(window)[2:] != (1440, 900), 10,
                               what="the resize")
            _, _, width, height = display.window_geometry(window)
            self.assertEqual((width, height), (1024, 640))

            self.assertTrue(client.running(), client.stderr())

    def test_sizes_are_logical_pixels_at_a_doubled_display_scale(self):
        with harness.Session(screen=(3840, 2160)) as session:
            session.pages.add("/", start_page())
            client = session.start_client(extra_env={"GDK_SCALE": "2"})
            window = session.wait_for_window(TITLE)
            session.pages.wait_for_request("/signal/loaded")
            display = session.display
            self.assertEqual(display.window_geometry(window)[2:], (2880, 1800))
            self.assertEqual(display.minimum_size(window), (2048, 1280))
            self.assertTrue(client.running(), client.stderr())

    def test_closing_the_window_ends_the_program_normally(self):
        with harness.Session() as session:
            session.pages.add("/", start_page())
            client = session.start_client()
            window = session.wait_for_window(TITLE)
            session.pages.wait_for_request("/signal/loaded")
            session.display.close_window(window)
            self.assertEqual(client.wait(60), 0, client.stderr())
            self.assertEqual(session.display.find_windows(TITLE), [])

    def test_local_origin_shows_the_splash_page_which_replaces_itself_with_the_start_address(self):
        with harness.Session() as session:
            visits = []
            returned = threading.Event()
            answer = threading.Event()

            def root(request):
                visits.append(request)
                if len(visits) == 1:
                    # The first visit goes on to the local origin.
                    return start_page("<script>addEventListener('load', () =>"
                                      " setTimeout(() => location.href = 'embed://localhost/', 100));</script>")
                # The splash asks for the start address again: answer only once the
                # test has seen the splash on screen.
                returned.set()
                answer.wait(180)
                return start_page()

            session.pages.add("/", root)
            client = session.start_client()
            window = session.wait_for_window(TITLE)
            self.assertTrue(returned.wait(60), "the splash page did not go on to the start address")

            # The splash stays on screen while its next page is held back; it may
            # take a moment to be painted, and the window to be put in its place.
            session.wait_for_window_colour(window, SPLASH_BACKGROUND, "the splash page on screen", "splash.png", 90)
            shutil.copyfile(os.path.join(session.home, "output", "splash.png"),
                            os.path.join(session.artefact_dir(), "splash.png"))
            answer.set()

            # Back on the start address; the splash replaced its own history entry, so
            # the history holds the first visit and this one only.
            loads = session.pages.wait_for_request("/signal/loaded", count=2)
            self.assertEqual(loads[1].query.get("history"), ["2"])
            self.assertTrue(client.running(), client.stderr())


if __name__ == "__main__":
    unittest.main(verbosity=2)
