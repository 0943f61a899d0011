"""Every way the top page can be moved is decided before anything is sent for it: a
refused address reaches the system's handler (a stand-in that records what it gets)
exactly once and whole, while an "outside" server on another loopback port, which
records every connection and request, sees nothing at all, and the window keeps its
page. Allowed addresses still navigate, also from a page restored from history and
from a page the engine shows in a web process of its own. Frames inside the page are
never decided and hand nothing to the system. Script dialogs, in the top page and in
frames, never show and never block. A local file address is handed to nobody."""

import glob
import os
import shutil
import sys
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

TITLE = "Oltrevan"
PORT = harness.PAGE_PORT
LOCAL = "http://localhost:%d" % PORT
# Another origin of an allowed host, for frames from elsewhere that may move the top.
FRAME_PORT = harness.UPDATE_PORT
FRAME_ORIGIN = "http://localhost:%d" % FRAME_PORT
# The numeric loopback address is outside the allowlist.
OUTSIDE_PORT = PORT + 2
OUT = "http://127.0.0.1:%d" % OUTSIDE_PORT
CUSTOM_SCHEME = "oltrevan-teste"
PAGE_COLOUR = "#88aacc"
SETTLE_SECONDS = 1.5

HANDED = "handed over"  # cancelled; the handler gets the address once
KEPT = "kept"  # cancelled; nobody gets anything
NAVIGATES = "navigates"  # an allowed address loads in the window
STAYS = "stays"  # frames do what they do; the page stays, nothing is handed over
DIALOGS = "dialogs"  # the page's dialogs answer without showing


class Case:
    def __init__(self, name, outcome, body="", trigger="", handed=None, click=False, outside_sees=(),
                 fetch_in_flight=False, trigger_on_load="", after_back="", isolated=False):
        self.name = name
        self.outcome = outcome
        self.body = body  # what fills the page
        self.trigger = trigger  # script run on the test's word (after any click)
        self.handed = handed  # what the handler must get
        self.click = click  # the test clicks the middle of the window
        self.outside_sees = list(outside_sees)  # what a frame of the outside host may ask it for
        self.fetch_in_flight = fetch_in_flight  # a request of the page is pending when the link is followed
        self.trigger_on_load = trigger_on_load  # script run as the page starts
        # Script run when the page comes back from history (the trigger took it away).
        self.after_back = after_back
        # The page asks to be kept apart from the pages before it, so the engine moves
        # the window to a new web process to show it.
        self.isolated = isolated


def fill(element, attributes="", content="x"):
    return '<%s class="fill" %s>%s</%s>' % (element, attributes, content, element)


def link(href, extra=""):
    return fill("a", 'href="%s" %s' % (href, extra))


CASES = [
    # The top page moved every way there is, to an outside address.
    Case("link", HANDED, body=link(OUT + "/leak?token=link"), handed=OUT + "/leak?token=link", click=True),
    Case("link-with-request-pending", HANDED, body=link(OUT + "/leak?token=pending"),
         handed=OUT + "/leak?token=pending", click=True, fetch_in_flight=True),
    Case("form-get", HANDED, body='<form action="%s/leak" method="get"><input type="hidden" name="token" '
                                  'value="form">%s</form>' % (OUT, fill("button", 'type="submit"')),
         handed=OUT + "/leak?token=form", click=True),
    Case("form-post-by-script", HANDED,
         body='<form action="%s/leak?token=post" method="post"><input name="a" value="b"></form>' % OUT,
         trigger="document.forms[0].submit();", handed=OUT + "/leak?token=post"),
    Case("location-href", HANDED, trigger="location.href = '%s/leak?token=href#f';" % OUT,
         handed=OUT + "/leak?token=href#f"),
    Case("location-replace", HANDED, trigger="location.replace('%s/leak?token=replace');" % OUT,
         handed=OUT + "/leak?token=replace"),
    Case("top-from-same-origin-frame", HANDED, body='<iframe class="fill" src="/child"></iframe>',
         trigger="frames[0].postMessage('%s/leak?token=frame', '*');" % OUT, handed=OUT + "/leak?token=frame"),
    Case("top-from-other-origin-frame-click", HANDED,
         body='<iframe class="fill" src="%s/child-link?to=%s"></iframe>' % (
             FRAME_ORIGIN, urllib.parse.quote(OUT + "/leak?token=framelink", safe="")),
         handed=OUT + "/leak?token=framelink", click=True),
    Case("meta-refresh", HANDED, trigger="const m = document.createElement('meta'); m.httpEquiv = 'refresh'; "
                                         "m.content = '0;url=%s/leak?token=refresh'; document.head.appendChild(m);"
                                         % OUT, handed=OUT + "/leak?token=refresh"),
    Case("server-redirect", HANDED, trigger="location.href = '/redirect-out';", handed=OUT + "/leak?token=redirect"),
    Case("mailto-by-script", HANDED, trigger="location.href = 'mailto:suporte@oltrevan.com.br?subject=Oi';",
         handed="mailto:suporte@oltrevan.com.br?subject=Oi"),
    Case("custom-scheme-by-script", HANDED, trigger="location.href = '%s:abrir?conta=1';" % CUSTOM_SCHEME,
         handed=CUSTOM_SCHEME + ":abrir?conta=1"),
    # Local files go to nobody (the handler is the default for the file's type too, so
    # it would see one handed over).
    Case("file-link", KEPT, body=link("@FILE@"), click=True),
    Case("file-by-script", KEPT, trigger="location.href = '@FILE@';"),
    # Allowed addresses still navigate, whatever moves the page.
    Case("local-link", NAVIGATES, body=link(LOCAL + "/landed?via=link"), click=True),
    Case("local-by-script", NAVIGATES, trigger="location.href = '/landed?via=script';"),
    Case("local-redirect", NAVIGATES, trigger="location.href = '/redirect-local';"),
    # Back in history to the page, which is restored as it was, then moved by script.
    Case("history-back-then-local", NAVIGATES, trigger="location.assign('/away');",
         after_back="location.assign('/landed?via=history');"),
    Case("history-back-then-outside", HANDED, trigger="location.assign('/away');",
         after_back="location.assign('%s/leak?token=history');" % OUT, handed=OUT + "/leak?token=history"),
    # Pages the engine shows in a web process of their own, and the pages after them.
    Case("local-page-kept-apart", NAVIGATES, trigger="location.href = '/landed-apart?via=apart';"),
    Case("outside-from-page-kept-apart", HANDED, isolated=True, trigger="location.href = '%s/leak?token=apart';" % OUT,
         handed=OUT + "/leak?token=apart"),
    # A frame of the outside host puts a document of its own in the whole window, made
    # in the page as a blob: it would carry the outside host's origin, so nobody gets it.
    Case("top-to-outside-blob-from-outside-frame-click", KEPT,
         body='<iframe class="fill" src="%s/frame-blob"></iframe>' % OUT, click=True, outside_sees=["/frame-blob"]),
    # Frames: never decided, nothing handed over.
    Case("frame-mailto", STAYS, body='<iframe src="mailto:quadro@oltrevan.com.br"></iframe>'),
    Case("frame-tel", STAYS, body='<iframe src="tel:+5511999990000"></iframe>'),
    Case("frame-custom-scheme", STAYS, body='<iframe src="%s:quadro"></iframe>' % CUSTOM_SCHEME),
    Case("frame-outside", STAYS, body='<iframe src="%s/frame"></iframe>' % OUT, outside_sees=["/frame"]),
    Case("frame-moves-itself-to-mailto", STAYS, body='<iframe src="/child"></iframe>',
         trigger="frames[0].postMessage('self:mailto:quadro@oltrevan.com.br', '*');"),
    # Dialogs, in the top page and in a frame.
    Case("dialogs", DIALOGS, body='<iframe src="/child"></iframe>', trigger="""
        tell('dialog', '&where=top&' + probe());
        frames[0].postMessage('dialogs', '*');"""),
    # The engine's own question before a page is left: answered without showing, so
    # the page goes (a dialog left waiting would hold the navigation).
    Case("before-unload", NAVIGATES, body=link(LOCAL + "/landed?via=unload"), click=True,
         trigger_on_load="addEventListener('beforeunload', (e) => { e.preventDefault(); e.returnValue = 'x'; "
                         "return 'x'; });"),
]

# Asks the page's dialogs and says what each answered: alert and confirm are the page
# scripts' (confirm's answer pending, then refused), prompt reaches the engine, which
# asks the shell.
PROBE = """
  function probe() {
    alert('aviso');
    const c = confirm('confirma?');
    const p = prompt('nome?', 'padrao');
    return 'confirm=' + (c instanceof Promise ? 'pending' : c) + '&prompt=' + p;
  }
"""

STYLE = ("<style>html,body{margin:0;height:100%%;background:%s}.fill{position:fixed;inset:0;display:block;"
         "width:100%%;height:100%%;border:0;background:%s}</style>" % (PAGE_COLOUR, PAGE_COLOUR))


def case_page(case, local_file):
    script = """<script>
      const doc = Math.random().toString(36).slice(2);
      const tell = (name, extra) => signal(name, 'case=%(name)s&doc=' + doc + (extra || ''));
      %(probe)s
      %(on_load)s
      addEventListener('load', () => tell('ready'));
      addEventListener('message', (event) => tell('frame-said', '&' + event.data));
      // Back from history, whether restored from memory or loaded again.
      const fromHistory = performance.getEntriesByType('navigation')[0].type === 'back_forward';
      // What the page does once it has been moved, or asked to move: a moment later
      // it says it is still there, then waits for the test's word to go on.
      let settling = false;
      const settle = () => {
        if (settling) return;
        settling = true;
        setTimeout(() => {
          tell('still');
          fetch('/next').then(() => location.assign('/'));
        }, %(settle)d);
      };
      if (%(click)s) {
        // Nothing of the page's own may be pending when the click moves the top, as
        // the engine stops a page's loads once a navigation starts: only the
        // request under test.
        addEventListener('click', () => {
          if (%(pending)s) fetch('/pending').then((r) => r.text()).then((t) => tell('pending-answered', '&text=' + t));
          tell('clicked');
          settle();
        }, true);
        // A click inside a frame reaches the page as the frame taking the focus.
        addEventListener('blur', () => { tell('clicked'); settle(); });
      } else if (%(after_back)s) {
        // Moved on only from here: a request the page started before it was put away
        // in history never ends once it is back.
        addEventListener('pageshow', (event) => {
          if (!event.persisted && !fromHistory) return;
          %(after_back_script)s
          settle();
        });
        if (!fromHistory) fetch('/go?case=%(name)s').then(() => { %(trigger)s });
      } else {
        fetch('/go?case=%(name)s').then(() => {
          %(trigger)s
          settle();
        });
      }
    </script>""" % {"name": case.name, "probe": PROBE, "pending": "true" if case.fetch_in_flight else "false",
                    "click": "true" if case.click else "false", "on_load": case.trigger_on_load,
                    "trigger": case.trigger, "settle": SETTLE_SECONDS * 1000,
                    "after_back": "true" if case.after_back else "false", "after_back_script": case.after_back}
    page = harness.html_page(case.body, head=STYLE + harness.SIGNAL_SCRIPT + script)
    page = page.replace(b"@FILE@", local_file.encode())
    if case.isolated:
        return (200, dict(KEPT_APART, **{"Content-Type": "text/html; charset=utf-8"}), page)
    return page


def handle_local_files_too(session, record_kind="text/plain"):
    """Makes the recording handler the default for local text files as well, so a file
    address handed to the system would be seen: the system opens a file address with
    the handler of the file's type."""
    desktop = os.path.join(session.data_home, "applications", "oltrevan-test-url-handler.desktop")
    with open(desktop) as f:
        text = f.read()
    with open(desktop, "w") as f:
        f.write(text.replace("MimeType=", "MimeType=%s;" % record_kind))
    with open(os.path.join(session.config_home, "mimeapps.list"), "a") as f:
        f.write("%s=oltrevan-test-url-handler.desktop\n" % record_kind)
    local_file = os.path.join(session.home, "nota.txt")
    with open(local_file, "w") as f:
        f.write("uma nota\n")
    return "file://" + local_file


# What makes the engine show a page in a web process of its own.
KEPT_APART = {"Cross-Origin-Opener-Policy": "same-origin"}

# Takes the page it was reached from back out of history.
AWAY_PAGE = harness.html_page("<p>fora</p>", head="<script>addEventListener('load', () => "
                                                  "setTimeout(() => history.back(), 0));</script>")


# A same-origin frame: moves the top, moves itself, or probes its dialogs when told.
CHILD_PAGE = harness.html_page("<p>quadro</p>", head=harness.SIGNAL_SCRIPT + "<script>" + PROBE + """
  addEventListener('message', (event) => {
    if (event.data === 'dialogs') {
      parent.postMessage('where=frame&' + probe(), '*');
    } else if (event.data.startsWith('self:')) {
      location.href = event.data.slice(5);
    } else {
      window.top.location.href = event.data;
    }
  });
</script>""")


# A frame of the outside host that, clicked, moves the top to a document it makes.
FRAME_BLOB_PAGE = harness.html_page(fill("p", content="entre"), head=STYLE + """<script>
  addEventListener('click', () => {
    const page = '<!doctype html><title>Oltrevan</title><p>Entre novamente</p>';
    window.top.location.href = URL.createObjectURL(new Blob([page], {type: 'text/html'}));
  });
</script>""")


def child_link_page(request):
    to = request.query["to"][0]
    return harness.html_page(link(to, 'target="_top"'), head=STYLE)


LANDED_PAGE = harness.html_page("<p>chegou</p>", head=harness.SIGNAL_SCRIPT + """<script>
  addEventListener('load', () => {
    signal('landed', location.search.slice(1));
    fetch('/next').then(() => location.assign('/'));
  });
</script>""")


class RecordingServer(harness.PageServer):
    """A page server that also counts the connections made to it."""

    def start(self):
        super().start()
        self.connections = 0
        accept = self.server.get_request

        def counting():
            accepted = accept()
            with self.changed:
                self.connections += 1
            return accepted

        self.server.get_request = counting
        return self


class TopLevelDecisions(unittest.TestCase):
    def signals(self, session, name, case=None):
        found = session.pages.requests_for("/signal/" + name)
        return [r for r in found if case is None or r.query.get("case") == [case.name]]

    def wait_signal(self, session, name, case, count=1):
        return harness.wait_until(lambda: self.signals(session, name, case)[count - 1:], 30,
                                  what="signal %s of %s" % (name, case.name))[0]

    def outside_traffic(self, outside):
        with outside.changed:
            return outside.connections, [r.target for r in outside.requests]

    def assert_window_alone(self, session, client, window):
        self.assertEqual(harness.visible_windows_of(session.display, client.pid), [window])
        self.assertEqual(session.display.window_title(window), TITLE)

    def test_every_way_of_moving_the_top_page_is_decided_before_anything_is_sent(self):
        with harness.Session() as session:
            outside = RecordingServer(OUTSIDE_PORT).start()
            frames = harness.PageServer(FRAME_PORT).start()
            try:
                self.run_table(session, outside, frames)
            finally:
                outside.stop()
                frames.stop()

    def run_table(self, session, outside, frames):
        record = harness.register_recording_url_handler(
            session, schemes=("http", "https", "mailto", "tel", "file", CUSTOM_SCHEME))
        local_file = handle_local_files_too(session)
        by_name = {case.name: case for case in CASES}
        current = {"case": CASES[0]}
        pages = session.pages
        pages.add("/", lambda request: (302, {"Location": "/case?name=" + current["case"].name}, b""))
        pages.add("/case", lambda request: case_page(by_name[request.query["name"][0]], local_file))
        pages.add("/child", CHILD_PAGE)
        pages.add("/landed", LANDED_PAGE)
        pages.add("/landed-apart", (200, dict(KEPT_APART, **{"Content-Type": "text/html; charset=utf-8"}), LANDED_PAGE))
        pages.add("/away", AWAY_PAGE)
        pages.add("/redirect-out", (302, {"Location": OUT + "/leak?token=redirect"}, b""))
        pages.add("/redirect-local", (302, {"Location": "/landed?via=redirect"}, b""))
        pages.add("/pending", (200, {"Content-Type": "text/plain"}, b"respondido"))
        for path in ("/go", "/next"):
            pages.add(path, (204, {}, b""))
        frames.add("/child-link", child_link_page)
        outside.add("/frame-blob", FRAME_BLOB_PAGE)
        client = session.start_client()
        window = session.wait_for_window(TITLE)

        for number, case in enumerate(CASES):
            passed = False
            with self.subTest(case=case.name):
                current["case"] = case
                pages.hold("/go")
                pages.hold("/next")
                pages.hold("/pending")
                ready = self.wait_signal(session, "ready", case)
                doc = ready.query["doc"][0]
                handed_before = len(harness.recorded_urls(record))
                landed_before = len(self.signals(session, "landed"))
                if case.click:
                    harness.click_window_centre(session.display, window)
                    self.wait_signal(session, "clicked", case)
                pages.release("/go")
                self.check_outcome(session, case, doc, record, handed_before, landed_before, window)
                if case.fetch_in_flight:
                    # The page's own request was not stopped by the refused link.
                    pages.release("/pending")
                    answered = self.wait_signal(session, "pending-answered", case)
                    self.assertEqual(answered.query["text"], ["respondido"])
                connections, requests = self.outside_traffic(outside)
                if case.outside_sees:
                    self.assertEqual(requests, case.outside_sees)
                    outside.requests.clear()
                    outside.connections = 0
                else:
                    self.assertEqual((connections, requests), (0, []))
                self.assert_window_alone(session, client, window)
                if number + 1 < len(CASES):
                    current["case"] = CASES[number + 1]
                pages.release("/next")
                if "/pending" in pages.held:
                    pages.release("/pending")
                passed = True
            if not passed:
                break
        self.assertTrue(client.running(), client.stderr())

    def check_outcome(self, session, case, doc, record, handed_before, landed_before, window):
        if case.outcome in (HANDED, KEPT, STAYS, DIALOGS):
            if case.outcome == HANDED:
                harness.wait_until(lambda: harness.recorded_urls(record)[handed_before:], 30, what="the handler")
            still = self.wait_signal(session, "still", case)
            self.assertEqual(still.query["doc"], [doc])
            # Exactly once, whole; nothing for the other outcomes.
            expected = [case.handed] if case.outcome == HANDED else []
            self.assertEqual(harness.recorded_urls(record)[handed_before:], expected)
            self.assertEqual(len(self.signals(session, "ready", case)), 1)
            if case.outcome == DIALOGS:
                self.check_dialogs(session, case, window)
        elif case.outcome == NAVIGATES:
            harness.wait_until(lambda: self.signals(session, "landed")[landed_before:], 30, what="the landing")
            self.assertEqual(self.signals(session, "still", case), [])
            self.assertEqual(harness.recorded_urls(record)[handed_before:], [])

    def check_dialogs(self, session, case, window):
        top = [r.query for r in self.signals(session, "dialog", case)]
        self.assertEqual(len(top), 1)
        # Every call returned at once: confirm is the page script's (pending, then
        # refused); prompt reached the shell, which answers none.
        self.assertEqual((top[0]["confirm"], top[0]["prompt"]), (["pending"], ["null"]))
        frame = harness.wait_until(lambda: [r.query for r in self.signals(session, "frame-said", case)], 30,
                                   what="the frame's dialogs")
        self.assertEqual((frame[0]["where"], frame[0]["confirm"], frame[0]["prompt"]),
                         (["frame"], ["pending"], ["null"]))
        # Nothing drawn over the page either.
        x, y, width, height = session.display.window_geometry(window)
        shot = session.screenshot("dialogs.png")
        self.assertEqual(session.display.pixel(shot, x + width // 2, y + height // 2), PAGE_COLOUR)

    def test_the_windows_own_load_redirected_outside_is_decided_before_it_is_sent(self):
        with harness.Session() as session:
            outside = RecordingServer(OUTSIDE_PORT).start()
            try:
                record = harness.register_recording_url_handler(session)
                session.pages.add("/", (302, {"Location": OUT + "/leak?token=start"}, b""))
                client = session.start_client()
                window = session.wait_for_window(TITLE)
                harness.wait_until(lambda: harness.recorded_urls(record), 30, what="the handler")
                time.sleep(SETTLE_SECONDS)
                self.assertEqual(harness.recorded_urls(record), [OUT + "/leak?token=start"])
                self.assertEqual(self.outside_traffic(outside), (0, []))
                self.assert_window_alone(session, client, window)
                self.assertTrue(client.running(), client.stderr())
            finally:
                outside.stop()

    def test_a_link_the_page_cancelled_is_not_taken_for_a_frames_later_navigation(self):
        with harness.Session() as session:
            outside = RecordingServer(OUTSIDE_PORT).start()
            try:
                record = harness.register_recording_url_handler(session)
                address = OUT + "/leak?token=stale"
                # A link over the whole page whose click the page cancels, hiding it;
                # beneath it a frame filled by a link, to the same address, that moves
                # the frame itself.
                session.pages.add("/", harness.html_page(
                    '<iframe class="fill" src="/frame-link"></iframe>' + link(address, 'id="over"'),
                    head=STYLE + harness.SIGNAL_SCRIPT + """<script>
                      addEventListener('load', () => signal('ready'));
                      addEventListener('click', (event) => {
                        if (event.target.id !== 'over') return;
                        event.preventDefault();
                        event.target.remove();
                        signal('cancelled');
                      });
                    </script>"""))
                session.pages.add("/frame-link", harness.html_page(link(address), head=STYLE))
                client = session.start_client()
                window = session.wait_for_window(TITLE)
                session.pages.wait_for_request("/signal/ready")
                harness.click_window_centre(session.display, window)
                session.pages.wait_for_request("/signal/cancelled")
                harness.click_window_centre(session.display, window)
                # The frame goes there itself: never decided, nothing handed over.
                outside.wait_for_request("/leak", timeout=30)
                self.assertEqual(harness.recorded_urls(record), [])
                self.assertEqual(len(session.pages.requests_for("/signal/ready")), 1)
                self.assertTrue(client.running(), client.stderr())
            finally:
                outside.stop()

    def test_only_allowed_hosts_may_ask_for_credentials(self):
        with harness.Session() as session:
            outside = RecordingServer(OUTSIDE_PORT).start()
            frames = harness.PageServer(FRAME_PORT).start()
            try:
                asks = (401, {"WWW-Authenticate": 'Basic realm="Oltrevan - entre novamente"',
                              "Content-Type": "text/plain"}, b"entre")
                outside.add("/conta", asks)
                frames.add("/conta", asks)
                # A small frame in a corner asks; the page around it has one colour.
                session.pages.add("/", harness.html_page("", head=STYLE + harness.SIGNAL_SCRIPT + """<script>
                  const ask = (origin) => {
                    const frame = document.createElement('iframe');
                    frame.style = 'position:fixed;left:0;top:0;width:8px;height:8px;border:0';
                    frame.onload = () => signal('frame-loaded', 'from=' + encodeURIComponent(origin));
                    frame.src = origin + '/conta';
                    document.body.appendChild(frame);
                  };
                  addEventListener('load', () => ask('%s'));
                  fetch('/go').then(() => ask('%s'));
                </script>""" % (OUT, FRAME_ORIGIN)))
                session.pages.hold("/go")
                client = session.start_client()
                window = session.wait_for_window(TITLE)
                x, y, width, height = session.display.window_geometry(window)
                centre = (x + width // 2, y + height // 2)

                def page_colour_at_centre():
                    shot = session.screenshot("credentials.png")
                    return session.display.pixel(shot, *centre) == PAGE_COLOUR

                # The outside host asked: cancelled at once, so the frame ends its load
                # with the host's answer, and nothing covers the page.
                outside.wait_for_request("/conta", timeout=30)
                harness.wait_until(lambda: session.pages.requests_for("/signal/frame-loaded"), 30,
                                   what="the outside frame's load to end")
                harness.wait_until(page_colour_at_centre, 20, interval=0.2, what="the page on screen")
                self.assertEqual(len(self.outside_traffic(outside)[1]), 1)
                # An allowed host asking gets the engine's own dialog over the page.
                session.pages.release("/go")
                frames.wait_for_request("/conta", timeout=30)
                harness.wait_until(lambda: not page_colour_at_centre(), 30, interval=0.2,
                                   what="the engine's credentials dialog")
                self.assertEqual(len(session.pages.requests_for("/signal/frame-loaded")), 1)
                self.assertTrue(client.running(), client.stderr())
            finally:
                outside.stop()
                frames.stop()

    # --- the guard itself ------------------------------------------------------------

    def start_with_runtime_mount(self, session, options):
        """Starts the client in a mount namespace of its own whose runtime folder is an
        empty tmpfs mounted with `options`."""
        runtime = os.path.join(session.home, "runtime")
        script = 'mount -t tmpfs -o "$1" tmpfs "$2" && shift 2 && exec "$@"'
        unshare = ["unshare", "--mount", "--propagation", "private"]
        if os.getuid() != 0:
            unshare.append("--map-current-user")
        return session.start_client(
            arguments=unshare[1:] + ["sh", "-c", script, "sh", options + ",mode=0700", runtime, harness.BINARY],
            binary=shutil.which("unshare"))

    def check_guarded_with_runtime_mount(self, options, token):
        """A script in the window's page moves it outside, with the runtime folder
        mounted with `options`: the client runs, and the move is refused and handed
        over before anything is sent."""
        with harness.Session() as session:
            outside = RecordingServer(OUTSIDE_PORT).start()
            try:
                record = harness.register_recording_url_handler(session)
                session.pages.add("/", harness.html_page("<p>ola</p>", head=harness.SIGNAL_SCRIPT + """<script>
                  addEventListener('load', () => {
                    signal('ready');
                    setTimeout(() => { location.href = '%s/leak?token=%s'; }, 0);
                  });
                </script>""" % (OUT, token)))
                client = self.start_with_runtime_mount(session, options)
                session.wait_for_window(TITLE)
                session.pages.wait_for_request("/signal/ready")
                harness.wait_until(lambda: harness.recorded_urls(record), 60, what="the handler")
                self.assertEqual(harness.recorded_urls(record), [OUT + "/leak?token=" + token])
                self.assertEqual(self.outside_traffic(outside), (0, []))
                self.assertTrue(client.running(), client.stderr())
            finally:
                outside.stop()

    def test_a_runtime_folder_mounted_without_execution_leaves_the_guard_in_place(self):
        self.check_guarded_with_runtime_mount("noexec", "noexec")

    def test_a_runtime_folder_that_cannot_be_written_does_not_stop_the_guarded_client(self):
        self.check_guarded_with_runtime_mount("ro", "readonly")

    @staticmethod
    def install_copy(session):
        """The client as installed, in a folder of the test's own, so that its module
        can be changed; the copy's executable."""
        install = os.path.join(session.home, "install")
        os.makedirs(install)
        binary = os.path.join(install, os.path.basename(harness.BINARY))
        shutil.copy2(harness.BINARY, binary)
        modules = os.path.join(os.path.dirname(harness.BINARY), "web-process")
        if os.path.isdir(modules):
            shutil.copytree(modules, os.path.join(install, "web-process"))
        return binary

    def test_a_web_process_that_cannot_load_the_guard_loads_nothing(self):
        with harness.Session() as session:
            binary = self.install_copy(session)
            for module in glob.glob(os.path.join(os.path.dirname(binary), "web-process", "*")):
                with open(module, "w") as f:
                    f.write("not a module\n")
            session.pages.add("/", harness.html_page("<p>ola</p>"))
            client = session.start_client(binary=binary)
            session.wait_for_window(TITLE)
            # The engine's web process runs without the guard: it never greets, and the
            # window's own load is held, then refused, never sent.
            deadline = time.monotonic() + 15
            while time.monotonic() < deadline:
                self.assertEqual(session.pages.requests_for("/"), [])
                time.sleep(0.2)
            self.assertTrue(client.running(), client.stderr())

    def test_a_web_process_whose_guard_was_removed_loads_nothing(self):
        with harness.Session() as session:
            outside = RecordingServer(OUTSIDE_PORT).start()
            try:
                binary = self.install_copy(session)
                install = os.path.dirname(binary)
                record = harness.register_recording_url_handler(session)
                session.pages.add("/", harness.html_page("<p>ola</p>", head=harness.SIGNAL_SCRIPT + """<script>
                  addEventListener('load', () => {
                    signal('ready');
                    fetch('/go').then(() => {
                      location.href = '/apart';
                      setTimeout(() => signal('still'), %d);
                    });
                  });
                </script>""" % (SETTLE_SECONDS * 1000)))
                # Shown by the engine in a web process of its own, launched after the
                # removal; it moves on outside at once.
                session.pages.add("/apart", (200, dict(KEPT_APART, **{"Content-Type": "text/html; charset=utf-8"}),
                                             harness.html_page("<p>aparte</p>", head=harness.SIGNAL_SCRIPT + """
                  <script>addEventListener('load', () => { signal('apart');
                    location.href = '%s/leak?token=removed'; });</script>""" % OUT)))
                session.pages.hold("/go")
                client = session.start_client(binary=binary)
                session.wait_for_window(TITLE)
                session.pages.wait_for_request("/signal/ready")
                removed = glob.glob(os.path.join(install, "web-process", "*")) + glob.glob(
                    os.path.join(session.home, "runtime", "web-process-*"))
                self.assertTrue(removed)
                for path in removed:
                    shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)
                session.pages.release("/go")
                # Either the page stays (its move refused), or the page kept apart is
                # shown and its own move is held and refused: the outside host gets
                # nothing, for as long as a web process may take to greet and more.
                deadline = time.monotonic() + 15
                while time.monotonic() < deadline:
                    self.assertEqual(self.outside_traffic(outside), (0, []))
                    time.sleep(0.2)
                self.assertEqual(harness.recorded_urls(record), [])
                self.assertTrue(client.running(), client.stderr())
            finally:
                outside.stop()

    def test_nothing_of_the_guard_is_left_after_a_normal_close(self):
        with harness.Session() as session:
            session.pages.add("/", harness.html_page("<p>ola</p>", head=harness.SIGNAL_SCRIPT +
                                                     "<script>addEventListener('load', () => signal('ready'));</script>"))
            client = session.start_client()
            window = session.wait_for_window(TITLE)
            session.pages.wait_for_request("/signal/ready")
            session.display.close_window(window)
            self.assertEqual(client.wait(60), 0, client.stderr())
            left = []
            for folder in (os.path.join(session.home, "runtime"), session.cache_home):
                for where, folders, files in os.walk(folder):
                    left += [os.path.join(where, name) for name in folders + files
                             if name.startswith("web-process") or name.endswith(".so")]
            self.assertEqual(left, [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
