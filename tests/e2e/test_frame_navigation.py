"""Only top-level navigations of the main window are decided by its navigation policy:
frames inside the page load and navigate wherever they like, while a script that
moves the whole page outside the allowlist is stopped before its request is sent and
the address goes to the system's handler."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

TITLE = "Oltrevan"
# The numeric loopback address reaches the page server but is outside the allowlist.
OUTSIDE = "http://127.0.0.1:%d" % harness.PAGE_PORT
SETTLE_SECONDS = 1.5

TOP_PAGE = harness.html_page(
    '<iframe src="%s/frame"></iframe>' % OUTSIDE,
    head="<style>html,body{margin:0;height:100%}iframe{position:fixed;inset:0;width:100%;height:100%;border:0}"
         "</style>" + harness.SIGNAL_SCRIPT + """<script>
  const doc = Math.random().toString(36).slice(2);
  addEventListener('load', () => signal('top-loaded', 'doc=' + doc));
  // On the test's word, move the whole page outside by script, then say whether the
  // page is still here a moment later.
  fetch('/go').then(() => {
    location.href = '%s/scripted?x=1';
    setTimeout(() => signal('still', 'doc=' + doc), %d);
  });
</script>""" % (OUTSIDE, SETTLE_SECONDS * 1000))

FRAME_PAGE = harness.html_page(
    '<a href="%s/frame2">dentro do quadro</a>' % OUTSIDE,
    head="<style>html,body{margin:0;height:100%}a{position:fixed;inset:0;display:block;background:#c84}</style>"
         + harness.SIGNAL_SCRIPT + "<script>addEventListener('load', () => signal('frame-loaded'));</script>")

SECOND_FRAME_PAGE = harness.html_page(
    "<p>segundo</p>", head=harness.SIGNAL_SCRIPT + "<script>addEventListener('load', () => signal('frame2-loaded'));"
                                                   "</script>")

SCRIPTED_PAGE = harness.html_page(
    "<p>fora</p>", head=harness.SIGNAL_SCRIPT + "<script>addEventListener('load', () => signal('scripted-loaded'));"
                                                "</script>")


class FrameNavigation(unittest.TestCase):
    def test_frames_go_anywhere_and_scripted_top_level_navigation_is_decided(self):
        with harness.Session() as session:
            record = harness.register_recording_url_handler(session)
            pages = session.pages
            pages.add("/", TOP_PAGE)
            pages.add("/frame", FRAME_PAGE)
            pages.add("/frame2", SECOND_FRAME_PAGE)
            pages.add("/scripted", SCRIPTED_PAGE)
            pages.add("/go", (204, {}, b""))
            pages.hold("/go")
            client = session.start_client()
            window = session.wait_for_window(TITLE)

            # A frame from outside the allowlist loads inside the page.
            top = pages.wait_for_request("/signal/top-loaded")[0].query["doc"][0]
            pages.wait_for_request("/signal/frame-loaded")

            # A link followed inside the frame navigates the frame only.
            harness.click_window_centre(session.display, window)
            pages.wait_for_request("/signal/frame2-loaded")
            self.assertEqual(len(pages.requests_for("/signal/top-loaded")), 1)
            self.assertEqual(harness.recorded_urls(record), [])

            # A script moving the whole page outside: the page stays, the address is
            # handed to the system's handler.
            pages.release("/go")
            still = pages.wait_for_request("/signal/still")
            self.assertEqual(still[0].query["doc"], [top])
            harness.wait_until(lambda: harness.recorded_urls(record), 30, what="the hand-over")
            self.assertEqual(harness.recorded_urls(record), [OUTSIDE + "/scripted?x=1"])
            time.sleep(SETTLE_SECONDS)
            self.assertEqual(pages.requests_for("/signal/scripted-loaded"), [])
            # Decided before it was sent: the outside address never saw the request.
            self.assertEqual(pages.requests_for("/scripted"), [])
            self.assertEqual(len(pages.requests_for("/signal/top-loaded")), 1)
            self.assertTrue(client.running(), client.stderr())


if __name__ == "__main__":
    unittest.main(verbosity=2)
