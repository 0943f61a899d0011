"""Pages reach no native command: link clicks that ask for a new tab or window, alert,
confirm and direct command requests all end in a refusal of the command channel, and
nothing opens, navigates or runs."""

import json
import os
import subprocess
import sys
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

TITLE = "Oltrevan"
OUTSIDE_HTTPS = "https://outside.example/pagina"
OUTSIDE_HTTP = "http://outside.example/pagina"
LANDING = "http://localhost:%d/landed" % harness.PAGE_PORT
# How long a click gets to cause a navigation or reach the system handler.
SETTLE_SECONDS = 1.5


class LinkCase:
    def __init__(self, name, href, modifiers=(), target=None, base_target=None, acts=True):
        self.name = name
        self.href = href
        self.modifiers = modifiers
        self.target = target
        self.base_target = base_target
        self.acts = acts  # whether the page script takes the click over


# Clicks the link-click script takes over: they must neither navigate nor reach the
# system handler.
TAKEN_OVER = [
    LinkCase("blank-https", OUTSIDE_HTTPS, target="_blank"),
    LinkCase("base-blank-https", OUTSIDE_HTTPS, base_target="_blank"),
] + [
    LinkCase("%s-%s" % (key, scheme), href, modifiers=(key,))
    for key in ("ctrl", "shift")
    for scheme, href in (("http", LANDING), ("https", OUTSIDE_HTTPS), ("mailto", "mailto:suporte@example.com"),
                         ("tel", "tel:+5511999990000"))
]
# Controls, last: the same set-up sees a plain click on an outside link reach the
# system handler, and a plain click on a local link navigate.
CONTROLS = [
    LinkCase("plain-outside-https", OUTSIDE_HTTPS, acts=False),
    LinkCase("plain-outside-http", OUTSIDE_HTTP, acts=False),
    LinkCase("plain-local", LANDING, acts=False),
]
LINK_CASES = TAKEN_OVER + CONTROLS


def link_page(case, last):
    """One link filling the window. The page tells the server when it is ready and how
    the click went (its own listener runs after the page script's), then, unless it is
    the last, asks the server where to go next and goes there once the test lets it."""
    target = ' target="%s"' % case.target if case.target else ""
    base = '<base target="%s">' % case.base_target if case.base_target else ""
    script = """<script>
      addEventListener('load', () => signal('ready', 'case=%(name)s'));
      addEventListener('click', (event) => {
        signal('clicked', 'case=%(name)s&prevented=' + event.defaultPrevented);
        if (%(last)s) return;
        fetch('/next?case=%(name)s').then((r) => r.text()).then((next) => location.assign(next));
      });
    </script>""" % {"name": case.name, "last": "true" if last else "false"}
    style = "<style>html,body{margin:0;height:100%}a{position:fixed;inset:0;display:block;background:#8ac}</style>"
    return harness.html_page('<a href="%s"%s>link</a>' % (case.href, target),
                             head=base + style + harness.SIGNAL_SCRIPT + script)


def case_address(case):
    return "/case?name=" + urllib.parse.quote(case.name)


def signal_values(session, name, key):
    return [r.query.get(key, [None])[0] for r in session.pages.requests_for("/signal/" + name)]


def wait_for_signal(session, name, key, value, timeout=30):
    return harness.wait_until(lambda: value in signal_values(session, name, key), timeout,
                              what="signal %s with %s=%s" % (name, key, value))


def permission_commands():
    """Every (target, command) that the permission manifests name, from the build."""
    program = harness.build_output(os.path.join("tests", "e2e", "permission_commands"))
    return json.loads(subprocess.run([program], check=True, capture_output=True, text=True).stdout)


class CommandChannel(unittest.TestCase):
    def test_taken_over_link_clicks_open_nothing_and_do_not_navigate(self):
        with harness.Session() as session:
            record = harness.register_recording_url_handler(session)
            by_name = {case.name: case for case in LINK_CASES}
            following = {a.name: b for a, b in zip(LINK_CASES, LINK_CASES[1:])}
            session.pages.add("/", lambda request: (302, {"Location": case_address(LINK_CASES[0])}, b""))
            session.pages.add("/case", lambda request: link_page(by_name[request.query["name"][0]],
                                                                 request.query["name"][0] not in following))
            session.pages.add("/next", lambda request: (200, {"Content-Type": "text/plain"},
                                                        case_address(following[request.query["case"][0]]).encode()))
            session.pages.add("/landed", harness.html_page("<p>landed</p>", head=harness.SIGNAL_SCRIPT + (
                "<script>addEventListener('load', () => signal('landed'));</script>")))
            client = session.start_client()
            window = session.wait_for_window(TITLE)

            for case in LINK_CASES:
                session.pages.hold("/next")
                try:
                    self.check_link_click(session, window, record, case)
                finally:
                    session.pages.release("/next")
            self.assertTrue(client.running(), client.stderr())

    def check_link_click(self, session, window, record, case):
        wait_for_signal(session, "ready", "case", case.name)
        landed_before = len(session.pages.requests_for("/landed"))
        handled_before = len(harness.recorded_urls(record))

        harness.click_window_centre(session.display, window, case.modifiers)
        wait_for_signal(session, "clicked", "case", case.name)
        prevented = [r.query["prevented"][0] for r in session.pages.requests_for("/signal/clicked")
                     if r.query["case"][0] == case.name]
        self.assertEqual(prevented, ["true" if case.acts else "false"], case.name)

        if case.acts:
            time.sleep(SETTLE_SECONDS)
            self.assertEqual(len(session.pages.requests_for("/landed")), landed_before, case.name)
            self.assertEqual(harness.recorded_urls(record)[handled_before:], [], case.name)
            self.assertEqual(session.display.find_windows(TITLE), [window], case.name)
        elif case.href == LANDING:
            session.pages.wait_for_request("/signal/landed")
        else:
            handed = harness.wait_until(lambda: harness.recorded_urls(record)[handled_before:], 30,
                                        what="the system handler")
            self.assertEqual(handed, [case.href], case.name)

    def test_alert_shows_nothing_and_confirm_rejects(self):
        with harness.Session() as session:
            session.pages.add("/", harness.html_page("<p>dialogs</p>", head=harness.SIGNAL_SCRIPT + """<script>
              addEventListener('load', () => {
                const started = performance.now();
                const returned = alert('Mensagem de teste');
                signal('alert', 'undefined=' + (returned === undefined) + '&ms=' + Math.round(performance.now() - started));
                const pending = confirm('Continuar?');
                signal('confirm', 'promise=' + (pending instanceof Promise));
                pending.then((value) => signal('settled', 'state=resolved&value=' + value),
                             (error) => signal('settled', 'state=rejected&message=' + encodeURIComponent(error.message)));
              });
            </script>"""))
            client = session.start_client()
            window = session.wait_for_window(TITLE)

            alert = session.pages.wait_for_request("/signal/alert")[0]
            self.assertEqual(alert.query["undefined"], ["true"])
            # A real prompt would hold the page until someone answered it.
            self.assertLess(int(alert.query["ms"][0]), 2000)
            confirm = session.pages.wait_for_request("/signal/confirm")[0]
            self.assertEqual(confirm.query["promise"], ["true"])
            settled = session.pages.wait_for_request("/signal/settled")[0]
            self.assertEqual(settled.query["state"], ["rejected"])
            self.assertEqual(settled.query["message"], ["not allowed: dialog.message"])

            time.sleep(SETTLE_SECONDS)
            self.assertEqual(session.display.find_windows(TITLE), [window])
            self.assertTrue(client.running(), client.stderr())

    def test_every_command_is_refused_and_bad_requests_get_errors_and_nothing_runs(self):
        commands = permission_commands()
        self.assertTrue(commands)
        with harness.Session() as session:
            record = harness.register_recording_url_handler(session)
            session.pages.add("/", harness.html_page("<p>commands</p>", head=harness.SIGNAL_SCRIPT + """<script>
              // One request for every command of every manifest, through the page's channel.
              async function askEveryCommand() {
                const commands = %s;
                const args = {url: 'https://outside.example/', path: '/tmp', message: 'x', label: 'main'};
                const answers = await Promise.allSettled(
                    commands.map((c) => window.__nativeChannel.invoke(c.target, c.command, args)));
                const odd = [];
                answers.forEach((answer, i) => {
                  const expected = 'not allowed: ' + commands[i].target + '.' + commands[i].command;
                  if (answer.status !== 'rejected' || answer.reason.message !== expected)
                    odd.push(commands[i].target + '.' + commands[i].command);
                });
                signal('commands', 'total=' + answers.length + '&odd=' + encodeURIComponent(odd.join(',')));
              }
              // Requests made straight to the message handler, around the page's channel.
              async function sendBadRequests() {
                const handler = window.webkit.messageHandlers.nativeChannel;
                const open = {component: 'opener', command: 'open_url', args: {url: 'https://outside.example/'}};
                const requests = {
                  'no-key': JSON.stringify(open),
                  'wrong-key': JSON.stringify(Object.assign({key: '0'.repeat(32)}, open)),
                  'malformed': '{"component": "opener", ',
                  'not-text': open,
                  'huge': JSON.stringify(Object.assign({}, open, {args: {text: 'x'.repeat(3 << 20)}})),
                  'deep': '['.repeat(100000) + ']'.repeat(100000),
                };
                for (const [name, request] of Object.entries(requests)) {
                  let answer;
                  try { answer = JSON.parse(await handler.postMessage(request)).error; }
                  catch (error) { answer = 'threw ' + error.message; }
                  signal('answer', 'name=' + name + '&error=' + encodeURIComponent(answer));
                }
              }
              addEventListener('load', async () => {
                await askEveryCommand();
                await sendBadRequests();
                signal('done');
              });
            </script>""" % json.dumps(commands)))
            client = session.start_client()
            window = session.wait_for_window(TITLE)
            session.pages.wait_for_request("/signal/done")
            # Signals are fetches the page does not wait for: they may arrive in any order.
            harness.wait_until(lambda: session.pages.requests_for("/signal/commands"), 30, what="the command report")
            harness.wait_until(lambda: len(session.pages.requests_for("/signal/answer")) >= 6, 30,
                               what="every bad request's answer")

            report = session.pages.requests_for("/signal/commands")[0]
            self.assertEqual(report.query["total"], [str(len(commands))])
            self.assertEqual(report.query.get("odd", [""]), [""])
            answers = {r.query["name"][0]: r.query["error"][0] for r in session.pages.requests_for("/signal/answer")}
            self.assertEqual(answers, {
                "no-key": "missing channel key",
                "wrong-key": "wrong channel key",
                "malformed": "malformed request",
                "not-text": "malformed request",
                "huge": "request too large",
                "deep": "request nested too deeply",
            })

            # Nothing ran: no address went out, no prompt came up, and the program
            # neither ended nor restarted.
            time.sleep(SETTLE_SECONDS)
            self.assertEqual(harness.recorded_urls(record), [])
            self.assertEqual(session.display.find_windows(TITLE), [window])
            self.assertTrue(client.running(), client.stderr())
            self.assertEqual(len(session.pages.requests_for("/")), 1)


if __name__ == "__main__":
    unittest.main()
