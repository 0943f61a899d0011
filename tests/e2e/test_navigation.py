"""The main window's navigation policy end to end: a plain click on a link to an address
outside the allowlist leaves the window where it is and hands the whole address to the
system's handler (a stand-in recording what it is given); a link to another page of the
local server navigates; a link to the local origin shows the splash page, which goes on
to the start address; window.open opens nothing; and with no handler installed an
outside address is still cancelled, silently."""

import os
import sys
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

TITLE = "Oltrevan"
PORT = harness.PAGE_PORT
SPLASH_BACKGROUND = "#0b0e14"
# How long a cancelled click gets to show that it went nowhere.
SETTLE_SECONDS = 1.5

# What a click leads to.
HANDED_OVER = "handed over"  # cancelled; the system's handler gets the address
NAVIGATES = "navigates"  # the local page loads in the window
SPLASH = "splash"  # the splash page shows, then the start address
NOTHING = "nothing"  # nothing opens, nothing navigates, nothing is handed over


class Case:
    def __init__(self, name, href, outcome, handed=None, window_open=False, scripted=False):
        self.name = name
        # The page moves itself there by script instead of following the link.
        self.scripted = scripted
        self.href = href
        self.outcome = outcome
        # The text the handler must get: the address as the engine serializes it.
        self.handed = handed if handed is not None else href
        self.window_open = window_open


# Would reach this test's page server if the window let it through.
LEAK_PATH = "/nunca"

WITH_HANDLER = [
    Case("outside-https", "https://outside.example:8443/conta/extrato?de=2024-01-01&ate=2024-02-01#total",
         HANDED_OVER),
    Case("loopback-number", "http://127.0.0.1:%d%s?x=1#y" % (PORT, LEAK_PATH), HANDED_OVER),
    Case("localhost-sub-domain", "http://www.localhost:%d%s" % (PORT, LEAK_PATH), HANDED_OVER),
    Case("user-information-and-capitals", "HTTPS://Usuario:Senha@Outside.EXAMPLE/Caminho?Q=1#F", HANDED_OVER,
         handed="https://Usuario:Senha@outside.example/Caminho?Q=1#F"),
    Case("mailto", "mailto:suporte@oltrevan.com.br?subject=Ajuda%20com%20ordens", HANDED_OVER),
    # A host nobody answers for: no response ever comes, the failed load is decided.
    Case("scripted-unreachable", "https://unreachable.example/painel?x=1", HANDED_OVER, scripted=True),
    Case("local-page", "http://localhost:%d/landed?de=link" % PORT, NAVIGATES),
    Case("local-origin", "embed://localhost/x", SPLASH),
    Case("window-open", "https://outside.example/janela", NOTHING, window_open=True),
    Case("window-open-local", "http://localhost:%d/landed?de=janela" % PORT, NOTHING, window_open=True),
]

WITHOUT_HANDLER = [
    Case("outside-https-unhandled", "https://outside.example/sem-programa?x=1#y", NOTHING),
    Case("loopback-number-unhandled", "http://127.0.0.1:%d%s" % (PORT, LEAK_PATH), NOTHING),
    Case("mailto-unhandled", "mailto:sem-programa@oltrevan.com.br", NOTHING),
]


def case_page(case):
    """One link filling the window. The page tells the server when it is ready (with an
    id of this document), when it was clicked and, a moment later, that it is still
    there; then it waits for the test's word to go back to the start address."""
    if case.window_open:
        on_click = """event.preventDefault();
        const opened = window.open(%s);
        signal('opened', 'case=%s&result=' + (opened === null ? 'null' : 'window'));""" % (
            repr(case.href), case.name)
    elif case.scripted:
        on_click = """event.preventDefault();
        location.assign(%s);""" % repr(case.href)
    else:
        on_click = ""
    script = """<script>
      const doc = Math.random().toString(36).slice(2);
      const tell = (name, extra) => signal(name, 'case=%(name)s&doc=' + doc + (extra || ''));
      addEventListener('load', () => tell('ready'));
      document.addEventListener('click', (event) => {
        %(on_click)s
        tell('clicked');
        setTimeout(() => {
          tell('still');
          fetch('/next').then(() => location.assign('/'));
        }, %(settle)d);
      });
    </script>""" % {"name": case.name, "on_click": on_click, "settle": SETTLE_SECONDS * 1000}
    style = "<style>html,body{margin:0;height:100%}a{position:fixed;inset:0;display:block;background:#8ac}</style>"
    return harness.html_page('<a href="%s">link</a>' % case.href, head=style + harness.SIGNAL_SCRIPT + script)


LANDED_PAGE = harness.html_page("<p>landed</p>", head=harness.SIGNAL_SCRIPT + """<script>
  addEventListener('load', () => {
    signal('landed', location.search.slice(1));
    fetch('/next').then(() => location.assign('/'));
  });
</script>""")


def page_loads(session):
    """How many times a page of the walk has loaded, or a refused address reached the
    page server: what must not change while the window stays where it is."""
    return (len(signals(session, "ready")), len(session.pages.requests_for("/landed")),
            len(session.pages.requests_for(LEAK_PATH)))


def signals(session, name, case=None):
    found = session.pages.requests_for("/signal/" + name)
    return [r for r in found if case is None or r.query.get("case") == [case.name]]


class Walk:
    """Serves the cases one after another: the start address leads to the current case."""

    def __init__(self, session, cases):
        self.session = session
        self.current = cases[0]
        by_name = {case.name: case for case in cases}
        pages = session.pages
        pages.add("/", lambda request: (302, {"Location": "/case?name=" + urllib.parse.quote(self.current.name)}, b""))
        pages.add("/case", lambda request: case_page(by_name[request.query["name"][0]]))
        pages.add("/landed", LANDED_PAGE)
        pages.add("/next", (204, {}, b""))

    def wait_until_ready(self, case, visits):
        """Waits for the case's page to have loaded `visits` times; returns its document id."""
        ready = harness.wait_until(lambda: signals(self.session, "ready", case)[visits - 1:], 60,
                                   what="the page of %s" % case.name)
        return ready[0].query["doc"][0]


class Navigation(unittest.TestCase):
    def assert_stayed(self, session, case, doc, before):
        """The clicked page is still the one in the window, and nothing else loaded."""
        still = harness.wait_until(lambda: signals(session, "still", case), 30, what="the page still there")
        self.assertEqual([r.query["doc"][0] for r in still], [doc])
        self.assertEqual(page_loads(session), before)

    def test_links_leave_for_the_system_handler_navigate_locally_or_show_the_splash(self):
        with harness.Session() as session:
            record = harness.register_recording_url_handler(session, schemes=("http", "https", "mailto"))
            walk = Walk(session, WITH_HANDLER)
            client = session.start_client()
            window = session.wait_for_window(TITLE)
            windows = harness.visible_windows_of(session.display, client.pid)
            self.assertEqual(windows, [window])

            for number, case in enumerate(WITH_HANDLER):
                passed = False
                with self.subTest(case=case.name):
                    walk.current = case
                    doc = walk.wait_until_ready(case, 1)
                    loads_before = page_loads(session)
                    handed_before = len(harness.recorded_urls(record))
                    starts_before = len(session.pages.requests_for("/"))
                    following = WITH_HANDLER[number + 1] if number + 1 < len(WITH_HANDLER) else case
                    session.pages.hold("/next")
                    if case.outcome == SPLASH:
                        session.pages.hold("/")

                    harness.click_window_centre(session.display, window)
                    harness.wait_until(lambda: signals(session, "clicked", case), 30, what="the click")

                    if case.outcome == HANDED_OVER:
                        harness.wait_until(lambda: harness.recorded_urls(record)[handed_before:], 30,
                                           what="the system handler")
                        self.assert_stayed(session, case, doc, loads_before)
                        self.assertEqual(harness.recorded_urls(record)[handed_before:], [case.handed])
                    elif case.outcome == NAVIGATES:
                        landed = session.pages.wait_for_request("/signal/landed")
                        self.assertEqual(landed[-1].query.get("de"), ["link"])
                        self.assertEqual(signals(session, "still", case), [])
                    elif case.outcome == SPLASH:
                        session.pages.wait_for_request("/", count=starts_before + 1)
                        # The splash asked for the start address; painting it may lag behind.
                        session.wait_for_window_colour(window, SPLASH_BACKGROUND, "the splash page on screen",
                                                       "splash-after-link.png", 90)
                        self.assertEqual(signals(session, "still", case), [])
                        walk.current = following
                        session.pages.release("/")
                    else:
                        opened = harness.wait_until(lambda: signals(session, "opened", case), 30,
                                                    what="window.open's answer")
                        self.assertEqual(opened[0].query["result"], ["null"])
                        self.assert_stayed(session, case, doc, loads_before)

                    if case.outcome != HANDED_OVER:
                        self.assertEqual(harness.recorded_urls(record)[handed_before:], [])
                    self.assertEqual(harness.visible_windows_of(session.display, client.pid), [window])
                    self.assertEqual(session.display.window_title(window), TITLE)
                    walk.current = following
                    session.pages.release("/next")
                    passed = True
                if not passed:
                    break  # the cases after it start from where it left the window

            self.assertTrue(client.running(), client.stderr())

    def test_outside_addresses_without_a_handler_are_cancelled_silently(self):
        with harness.Session() as session:
            walk = Walk(session, WITHOUT_HANDLER)
            client = session.start_client()
            window = session.wait_for_window(TITLE)

            for number, case in enumerate(WITHOUT_HANDLER):
                passed = False
                with self.subTest(case=case.name):
                    walk.current = case
                    doc = walk.wait_until_ready(case, 1)
                    loads_before = page_loads(session)
                    session.pages.hold("/next")
                    harness.click_window_centre(session.display, window)
                    harness.wait_until(lambda: signals(session, "clicked", case), 30, what="the click")
                    self.assert_stayed(session, case, doc, loads_before)
                    self.assertEqual(harness.visible_windows_of(session.display, client.pid), [window])
                    if number + 1 < len(WITHOUT_HANDLER):
                        walk.current = WITHOUT_HANDLER[number + 1]
                    session.pages.release("/next")
                    passed = True
                if not passed:
                    break

            time.sleep(SETTLE_SECONDS)
            self.assertTrue(client.running(), client.stderr())
            # Nothing about the refused addresses is written anywhere the user could see.
            errors = client.stderr() + client.stdout()
            self.assertNotIn("sem-programa", errors)
            self.assertNotIn(LEAK_PATH, errors)


if __name__ == "__main__":
    unittest.main(verbosity=2)
