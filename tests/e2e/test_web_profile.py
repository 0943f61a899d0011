"""The web engine's profile (cookies and storage of the hosted application) is kept
on disk under the application identifier and survives a restart."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

IDENTIFIER = "com.brisemont.platform"
TITLE = "Oltrevan"

PAGE = harness.html_page(
    "<p>perfil</p>",
    head=harness.SIGNAL_SCRIPT + """<script>
addEventListener('load', () => {
  const before = localStorage.getItem('kept') || 'none';
  localStorage.setItem('kept', 'yes');
  signal('loaded', 'stored=' + before);
});
</script>""")


def root(request):
    return 200, {"Content-Type": "text/html; charset=utf-8", "Set-Cookie": "session=abc123; Max-Age=86400; Path=/"}, PAGE


class WebProfile(unittest.TestCase):
    def run_once(self, session, visit):
        client = session.start_client(name="run-%d" % visit)
        window = session.wait_for_window(TITLE)
        loaded = session.pages.wait_for_request("/signal/loaded", count=visit)[-1]
        request = session.pages.requests_for("/")[-1]
        session.display.close_window(window)
        self.assertEqual(client.wait(60), 0, client.stderr())
        return request, loaded

    def test_cookies_and_storage_are_kept_across_runs_in_the_user_folders(self):
        with harness.Session() as session:
            session.pages.add("/", root)
            first_request, first_load = self.run_once(session, 1)
            self.assertNotIn("Cookie", first_request.headers)
            self.assertEqual(first_load.query["stored"], ["none"])

            data = os.path.join(session.data_home, IDENTIFIER)
            self.assertTrue(os.path.isfile(os.path.join(data, "cookies.sqlite")), os.listdir(session.data_home))
            self.assertTrue(os.path.isdir(os.path.join(session.cache_home, IDENTIFIER)))

            second_request, second_load = self.run_once(session, 2)
            self.assertIn("session=abc123", second_request.headers.get("Cookie", ""))
            self.assertEqual(second_load.query["stored"], ["yes"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
