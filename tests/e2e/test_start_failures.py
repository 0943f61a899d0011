"""Start-up failures end the process at once with their fixed report, and show no
window."""

import os
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

PROGRAM = harness.build_output("tests/e2e/start_failure")
TITLE = "Oltrevan"


class StartFailures(unittest.TestCase):
    def run_failing(self, mode):
        with harness.Session() as session:
            session.pages.add("/", harness.html_page("<p>start</p>"))
            client = session.start_client([mode], binary=PROGRAM)
            windows_seen = []
            while client.running():
                windows_seen += session.display.find_windows(TITLE)
                try:
                    client.wait(0.05)
                except Exception:
                    pass
            return client.wait(), client.stderr(), windows_seen, session.pages.requests_for("/")

    def test_a_failing_component_ends_the_start_with_its_name_and_error(self):
        code, stderr, windows, requests = self.run_failing("component")
        self.assertEqual(code, -signal.SIGABRT, stderr)
        # The source file as the repository names it, not by the folder it was built in.
        self.assertRegex(stderr, r"thread 'main' failed at src/shell/launch\.cpp:\d+:\d+:\n"
                                 r"erro ao iniciar o aplicativo: ComponentSetup\(\"failed to set up component "
                                 r"`broken-part`: the part could not start\"\)\n")
        self.assertEqual(windows, [])
        self.assertEqual(requests, [], "no window loaded the start address")

    def test_a_failing_setup_hook_ends_with_the_setup_failure_report(self):
        code, stderr, _, _ = self.run_failing("hook")
        self.assertEqual(code, -signal.SIGABRT, stderr)
        self.assertRegex(stderr, r"thread 'main' failed at [^\n]*:\d+:\d+:\n"
                                 r"Failed to setup app: SetupHook\(\"error encountered during setup hook: "
                                 r"a window labelled `main` already exists\"\)\n")


if __name__ == "__main__":
    unittest.main(verbosity=2)
