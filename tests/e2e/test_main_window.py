"""The program starts and shows its main window on the start address; the local
origin serves the splash page, which hands over to the start address."""

import os
import shutil
import sys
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

            def root(request):
                visits.append(request)
                if len(visits) == 1:
                    # The first visit goes on to the local origin.
                    return start_page("<script>addEventListener('load', () =>"
                                      " setTimeout(() => location.href = 'embed://localhost/', 100));</script>")
                return start_page()

            session.pages.add("/", root)
            client = session.start_client()
            window = session.wait_for_window(TITLE)
            session.pages.wait_for_request("/signal/loaded")

            # The splash asks for the start address again; hold the answer while the
            # splash is on screen.
            session.pages.hold("/")
            session.pages.wait_for_request("/", count=2)
            x, y, width, height = session.display.window_geometry(window)
            shot = session.screenshot("splash.png")
            kept = os.path.join(session.artefact_dir(), "splash.png")
            shutil.copyfile(shot, kept)
            self.assertEqual(session.display.pixel(shot, x + 20, y + 20), SPLASH_BACKGROUND)
            self.assertEqual(session.display.pixel(shot, x + width - 20, y + height - 20), SPLASH_BACKGROUND)
            session.pages.release("/")

            # Back on the start address; the splash replaced its own history entry, so
            # the history holds the first visit and this one only.
            loads = session.pages.wait_for_request("/signal/loaded", count=2)
            self.assertEqual(loads[1].query.get("history"), ["2"])
            self.assertTrue(client.running(), client.stderr())


if __name__ == "__main__":
    unittest.main(verbosity=2)
