"""The main window carries the application's icon: the window manager gets the
manifest's icon at the system icon size (32 x 32) in _NET_WM_ICON, and shows it in the
window's title bar."""

import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

TITLE = "Oltrevan"
PIXELS_PROGRAM = harness.build_output("tests/e2e/window_icon_pixels")


def loader_icon():
    """(width, height, RGBA bytes) of the manifest's icon, as the loader gives it."""
    out = subprocess.run([PIXELS_PROGRAM], capture_output=True, text=True, check=True).stdout.split()
    return int(out[0]), int(out[1]), bytes.fromhex(out[2])


def window_icons(display, window):
    """The images of a window's _NET_WM_ICON: a list of (width, height, ARGB numbers)."""
    out = display.run(["xprop", "-id", str(window), "-notype", "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON"])
    found = re.search(r"_NET_WM_ICON\s*=\s*(.*)", out, re.S)
    if not found:
        return []
    numbers = [int(n) for n in re.findall(r"\d+", found.group(1))]
    icons = []
    while len(numbers) >= 2:
        width, height = numbers[0], numbers[1]
        icons.append((width, height, numbers[2:2 + width * height]))
        numbers = numbers[2 + width * height:]
    return icons


def argb_of(rgba):
    """RGBA bytes as the window manager's ARGB numbers (not premultiplied)."""
    return [rgba[i + 3] << 24 | rgba[i] << 16 | rgba[i + 1] << 8 | rgba[i + 2] for i in range(0, len(rgba), 4)]


class WindowIcon(unittest.TestCase):
    def test_main_window_carries_the_manifest_icon_at_the_system_icon_size(self):
        width, height, rgba = loader_icon()
        self.assertEqual((width, height), (32, 32))
        self.assertEqual(len(rgba), 32 * 32 * 4)

        with harness.Session() as session:
            session.pages.add("/", harness.html_page("<p>janela</p>", head="<style>body{background:#fff}</style>"))
            client = session.start_client()
            window = session.wait_for_window(TITLE)
            icons = harness.wait_until(lambda: window_icons(session.display, window), 30, what="_NET_WM_ICON")
            self.assertEqual(len(icons), 1)
            self.assertEqual(icons[0][:2], (32, 32))
            self.assertEqual(icons[0][2], argb_of(rgba))

            # The title bar shows it: openbox draws the icon at the frame's left end.
            left, right, top, bottom = session.display.frame_extents(window)
            x, y, _, _ = session.display.window_geometry(window)
            shot = session.screenshot("window-icon.png")
            title_bar = region_colours(shot, x - left, y - top, 2 * top, top)
            self.assertTrue(any(teal(colour) for colour in title_bar), title_bar)
            self.assertTrue(client.running(), client.stderr())


def region_colours(path, x, y, width, height):
    """The colours ("#rrggbb") of a rectangle of an image file."""
    out = subprocess.run(["convert", path, "-crop", "%dx%d+%d+%d" % (width, height, x, y), "txt:-"],
                         capture_output=True, text=True, check=True).stdout
    return [found.lower() for found in re.findall(r"#[0-9A-Fa-f]{6}\b", out)]


def teal(colour):
    """Whether "#rrggbb" is of the icon's tile: blue-green, little red."""
    red, green, blue = (int(colour[i:i + 2], 16) for i in (1, 3, 5))
    return red < 40 and green > 60 and blue > 70 and abs(green - blue) < 30


if __name__ == "__main__":
    unittest.main()
