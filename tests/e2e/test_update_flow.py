"""The update flow of the real program against a local update endpoint over HTTPS:
the version check at start, the Portuguese prompt read back through the
accessibility tree, the user's answers, the download, verification and start of a
signed test installer, and the failure line on the error stream."""

import base64
import contextlib
import io
import json
import os
import socketserver
import ssl
import subprocess
import sys
import threading
import time
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

ENDPOINT_PATH = "/latest.json"
PACKAGE_PATH = "/pacote/Oltrevan-0.3.0.zip"
PACKAGE_ADDRESS = "https://localhost:%d%s" % (harness.UPDATE_PORT, PACKAGE_PATH)

PROMPT_TITLE = "Atualização disponível"
UPDATE_NOW = "Atualizar agora"
LATER = "Depois"
FAILURE_PREFIX = "atualização: "


def prompt_message(new_version, current_version="0.2.0"):
    return ("A versão %s do Oltrevan está disponível (você está na %s).\n\n"
            "A atualização leva poucos segundos e o aplicativo reabre sozinho." % (new_version, current_version))


# How long to keep watching for something that must not happen, once everything that
# could have caused it has happened.
QUIET_PERIOD = 3


def json_answer(value, status=200):
    return (status, {"Content-Type": "application/json"}, json.dumps(value).encode())


def installer_package(record):
    """A zip package whose only program, setup.exe, is a script that writes the
    arguments it was started with, one a line, to `record`."""
    script = "#!/bin/sh\nprintf '%%s\\n' \"$@\" > '%s.part'\nmv '%s.part' '%s'\n" % (record, record, record)
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        archive.writestr("setup.exe", script)
    return buffer.getvalue()


def sign(package, version, folder, key=None):
    """The manifest's signature text for `package`: the minisign signature file made
    with the test key (or `key`), as base64, its trusted comment naming `version`."""
    path = os.path.join(folder, "package-to-sign")
    with open(path, "wb") as f:
        f.write(package)
    subprocess.run(["minisign", "-S", "-s", key or os.path.join(harness.KEY_DIR, "update.key"), "-m", path,
                    "-x", path + ".minisig", "-t", "version:%s" % version], stdin=subprocess.DEVNULL,
                   capture_output=True, check=True)
    with open(path + ".minisig", "rb") as f:
        return base64.b64encode(f.read()).decode()


class EndlessNotFound:
    """An HTTPS server for localhost, on a port chosen at run time, that answers every
    request 404 with a body announced as a terabyte: it sends blocks of it (64 MiB at
    most, so a client that reads them cannot fill the machine) and keeps the
    connection open until the client goes away, which sets `client_gone`."""

    def __init__(self):
        client_gone = self.client_gone = threading.Event()

        class Handler(socketserver.StreamRequestHandler):
            def handle(self):
                try:
                    while self.rfile.readline() not in (b"\r\n", b""):
                        pass
                    self.wfile.write(b"HTTP/1.1 404 Not Found\r\nContent-Length: %d\r\n\r\n" % (1 << 40))
                    for _ in range(1024):
                        self.wfile.write(b"x" * 65536)
                    self.rfile.read()
                except OSError:
                    pass
                client_gone.set()

        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(harness.KEY_DIR, "server.pem"), os.path.join(harness.KEY_DIR, "server.key"))
        self.server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class UpdateFlow(unittest.TestCase):
    def setUp(self):
        self.stack = contextlib.ExitStack()
        self.session = self.stack.enter_context(harness.Session())
        self.bus = harness.AccessibilityBus(self.session).start()
        self.stack.callback(self.bus.stop)
        self.session.pages.add("/", harness.html_page("<h1>Plataforma</h1>"))
        self.updates = harness.SecurePageServer().start()
        self.stack.callback(self.updates.stop)
        # Where the program makes its update folder, and what the test installer writes.
        self.temporary = os.path.join(self.session.home, "tmp")
        os.makedirs(self.temporary)
        self.installer_record = os.path.join(self.session.home, "output", "installer-arguments")

    def tearDown(self):
        self.stack.close()

    # --- the endpoint --------------------------------------------------------------

    def offer(self, manifest_version="0.3.0", signed_version="0.3.0", key=None, package=None):
        """The endpoint offers a signed test installer (or `package`) as `manifest_version`."""
        package = package or installer_package(self.installer_record)
        signature = sign(package, signed_version, self.session.home, key)
        self.updates.add(PACKAGE_PATH, (200, {"Content-Type": "application/octet-stream"}, package))
        self.updates.add(ENDPOINT_PATH, json_answer({
            "version": manifest_version,
            "notes": "Notas da versão",
            "pub_date": "2026-12-01T10:00:00Z",
            "platforms": {"windows-x86_64": {"url": PACKAGE_ADDRESS, "signature": signature}},
        }))

    # --- the program ---------------------------------------------------------------

    def start_client(self):
        env = dict(self.bus.client_environment())
        env["TMPDIR"] = self.temporary
        client = self.session.start_client(extra_env=env)
        self.session.wait_for_window("Oltrevan")
        return client

    def prompts(self, client):
        return harness.accessible_nodes(self.bus.tree(client.pid), "alert", PROMPT_TITLE)

    def wait_for_prompt(self, client):
        return harness.wait_until(lambda: self.prompts(client), 60, interval=0.3, what="the update prompt")[0]

    def failure_lines(self, client):
        return [line for line in client.stderr().splitlines(keepends=True) if FAILURE_PREFIX in line]

    def update_folders(self):
        return [name for name in os.listdir(self.temporary) if name.startswith("Oltrevan-")]

    def assert_nothing_installed(self, client):
        self.assertEqual(self.updates.requests_for(PACKAGE_PATH), [])
        self.assertEqual(self.update_folders(), [])
        self.assertFalse(os.path.exists(self.installer_record))
        self.assertEqual(self.failure_lines(client), [])

    def close_prompt(self, client, how):
        display = self.session.display
        window = display.wait_for_window(PROMPT_TITLE)
        if how in ("escape", "enter"):
            display.press_keys(window, "Escape" if how == "escape" else "Return")
        else:
            self.assertTrue(display.close_window(window), "the prompt stayed after the close request")
        harness.wait_until(lambda: not self.prompts(client), 20, interval=0.3, what="the prompt to close")

    # --- cases -----------------------------------------------------------------------

    def test_no_newer_version_shows_nothing_and_writes_nothing(self):
        for answer in (json_answer({"version": "0.2.0", "url": PACKAGE_ADDRESS, "signature": "x"}),
                       (204, {}, b"")):
            with self.subTest(status=answer[0]):
                self.updates.requests.clear()
                self.updates.add(ENDPOINT_PATH, answer)
                client = self.start_client()
                self.updates.wait_for_request(ENDPOINT_PATH)
                time.sleep(QUIET_PERIOD)
                self.assertEqual(self.prompts(client), [])
                self.assertEqual(self.session.display.find_windows(PROMPT_TITLE), [])
                self.assertTrue(client.running())
                self.assertNotIn("atualiza", client.stderr())
                self.assertEqual(client.stdout(), "")
                client.stop()

    def test_newer_version_asks_in_portuguese_with_two_buttons_and_no_owner(self):
        self.offer(manifest_version="v0.3.0")
        client = self.start_client()
        prompt = self.wait_for_prompt(client)

        texts = [node["text"] for node in harness.accessible_nodes(prompt, "label") if node["text"]]
        self.assertEqual(texts, [prompt_message("0.3.0")])
        buttons = [node["name"] for node in harness.accessible_nodes(prompt, "push button")]
        self.assertEqual(buttons, [UPDATE_NOW, LATER])

        display = self.session.display
        window = display.wait_for_window(PROMPT_TITLE)
        self.assertEqual(display.window_title(window), PROMPT_TITLE)
        self.assertIn("not found", display.run(["xprop", "-id", str(window), "WM_TRANSIENT_FOR"]))
        shot = self.session.display.screenshot(os.path.join(self.session.artefact_dir(), "update_prompt.png"))
        self.assertTrue(os.path.getsize(shot) > 0)

        # The program keeps working while the prompt waits, and nothing is fetched yet.
        self.assertTrue(client.running())
        self.assertEqual(self.updates.requests_for(PACKAGE_PATH), [])

    def test_later_or_closing_downloads_nothing_and_does_not_ask_again(self):
        # Enter on the fresh prompt answers "Depois": a key meant for the page never installs.
        for how in ("later", "close", "escape", "enter"):
            with self.subTest(how=how):
                self.offer()
                client = self.start_client()
                # A failing row still ends its client: the next row's start must be a first instance.
                try:
                    self.wait_for_prompt(client)
                    if how == "later":
                        self.assertTrue(self.bus.press(client.pid, "push button", LATER))
                        harness.wait_until(lambda: not self.prompts(client), 20, interval=0.3,
                                           what="the prompt to go")
                    else:
                        self.close_prompt(client, how)
                    time.sleep(QUIET_PERIOD)
                    self.assertEqual(self.prompts(client), [])
                    self.assertEqual(len(self.updates.requests_for(ENDPOINT_PATH)), 1)
                    self.assert_nothing_installed(client)
                    self.assertTrue(client.running())
                finally:
                    client.stop()
                    self.updates.requests.clear()

    def test_update_now_downloads_verifies_and_starts_the_installer_then_exits(self):
        self.offer()
        client = self.start_client()
        self.wait_for_prompt(client)
        self.assertEqual(self.updates.requests_for(PACKAGE_PATH), [])
        self.assertTrue(self.bus.press(client.pid, "push button", UPDATE_NOW))

        self.assertEqual(client.wait(60), 0, client.stderr())
        self.assertEqual(len(self.updates.requests_for(PACKAGE_PATH)), 1)
        # The check and the download name the updater as the program hands it down.
        for request in self.updates.requests_for(ENDPOINT_PATH) + self.updates.requests_for(PACKAGE_PATH):
            self.assertEqual(request.headers.get("User-Agent"), "oltrevan-updater/1.0.0", request.path)
        harness.wait_until(lambda: os.path.exists(self.installer_record), 20, what="the installer to run")
        with open(self.installer_record) as f:
            self.assertEqual(f.read().splitlines(), ["/P", "/UPDATE", "/R", "/ARGS"])
        folders = self.update_folders()
        self.assertEqual(len(folders), 1)
        self.assertRegex(folders[0], r"^Oltrevan-0\.3\.0-updater-[A-Za-z0-9]{6}$")
        self.assertEqual(self.failure_lines(client), [])
        # The hand-over to the installer does not pass through the exit step that
        # writes the window geometry file.
        self.assertFalse(os.path.exists(os.path.join(self.session.config_home, "com.brisemont.platform",
                                                     ".window-state.json")))

    def test_update_now_with_a_package_signed_by_another_key_installs_nothing(self):
        other_key = os.path.join(self.session.home, "other.key")
        subprocess.run(["minisign", "-G", "-W", "-f", "-p", other_key + ".pub", "-s", other_key],
                       stdin=subprocess.DEVNULL, capture_output=True, check=True)
        self.offer(key=other_key)
        client = self.start_client()
        self.wait_for_prompt(client)
        self.assertTrue(self.bus.press(client.pid, "push button", UPDATE_NOW))

        harness.wait_until(lambda: self.failure_lines(client), 60, what="the failure line")
        time.sleep(QUIET_PERIOD)
        self.assertEqual(self.failure_lines(client),
                         [FAILURE_PREFIX + "The signature was created with a different key than the one provided\n"])
        self.assertEqual(self.update_folders(), [])
        self.assertFalse(os.path.exists(self.installer_record))
        self.assertTrue(client.running())

    def test_an_installer_that_cannot_start_leaves_the_client_the_only_one(self):
        # A Windows program, as every real installer is: this system cannot run it.
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, "w") as archive:
            archive.writestr("setup.exe", b"MZ\x90\x00" + bytes(60))
        self.offer(package=buffer.getvalue())
        client = self.start_client()
        window = self.session.wait_for_window("Oltrevan")
        self.wait_for_prompt(client)
        self.assertTrue(self.bus.press(client.pid, "push button", UPDATE_NOW))

        harness.wait_until(lambda: self.failure_lines(client), 60, what="the failure line")
        self.assertEqual(self.failure_lines(client),
                         [FAILURE_PREFIX + "An attempt was made to load a program with an incorrect format.\n"])
        self.assertEqual(self.update_folders(), [])
        self.assertTrue(client.running(), client.stderr())

        # A second start hands over to the client that went on, and asks nothing.
        env = dict(self.bus.client_environment())
        env["TMPDIR"] = self.temporary
        later = self.session.start_client(extra_env=env)
        harness.wait_until(lambda: not later.running(), 60, what="the second start to hand over and end")
        self.assertEqual(later.wait(), 0, later.stderr())
        self.assertEqual(self.session.display.find_windows("Oltrevan"), [window])
        self.assertEqual(len(self.updates.requests_for(ENDPOINT_PATH)), 1)
        self.assertTrue(client.running(), client.stderr())

    def test_a_download_answered_404_with_an_endless_body_fails_at_once_reading_none_of_it(self):
        endless = EndlessNotFound()
        self.stack.callback(endless.stop)
        address = "https://localhost:%d%s" % (endless.port, PACKAGE_PATH)
        self.updates.add(ENDPOINT_PATH, json_answer({
            "version": "0.3.0",
            "platforms": {"windows-x86_64": {
                "url": address,
                "signature": sign(installer_package(self.installer_record), "0.3.0", self.session.home)}},
        }))
        client = self.start_client()
        self.wait_for_prompt(client)
        self.assertTrue(self.bus.press(client.pid, "push button", UPDATE_NOW))

        # Generous bounds for a busy machine: a client that reads the body never gets there.
        harness.wait_until(lambda: self.failure_lines(client), 60, what="the failure line")
        self.assertTrue(endless.client_gone.wait(60), "the client still holds the endless answer")
        time.sleep(QUIET_PERIOD)
        self.assertEqual(self.failure_lines(client),
                         [FAILURE_PREFIX + "`Download request failed with status: 404 Not Found`\n"])
        self.assertEqual(self.update_folders(), [])
        self.assertTrue(client.running())

    def test_unreachable_endpoint_writes_exactly_one_failure_line(self):
        self.updates.stop()
        client = self.start_client()
        harness.wait_until(lambda: self.failure_lines(client), 60, what="the failure line")
        time.sleep(QUIET_PERIOD)
        lines = self.failure_lines(client)
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith(FAILURE_PREFIX), lines)
        self.assertTrue(lines[0].endswith("\n"))
        self.assertGreater(len(lines[0]), len(FAILURE_PREFIX) + 1)
        self.assertEqual(self.prompts(client), [])
        self.assertTrue(client.running())

    def test_program_ending_while_the_prompt_is_open_installs_and_writes_nothing(self):
        for how in ("main window closed", "terminated"):
            with self.subTest(how=how):
                self.offer()
                client = self.start_client()
                self.wait_for_prompt(client)
                if how == "terminated":
                    client.stop()
                else:
                    self.session.display.close_window(self.session.wait_for_window("Oltrevan"))
                    client.wait(30)
                self.assertFalse(client.running())
                time.sleep(1)
                self.assert_nothing_installed(client)
                self.updates.requests.clear()


if __name__ == "__main__":
    unittest.main()
