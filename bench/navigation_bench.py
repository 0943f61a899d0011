#!/usr/bin/python3
"""Navigation benchmark: a page moving itself by script, in the client against a bare
GTK + WebKit program.

Each program shows a page of a local page server at the client's start address; the
page moves itself to the next page of the same host by script (location.href), again
and again, and each page measures the navigation that brought it: from the moment the
page before it set the address until its own load event, on the engine's
high-resolution clock. In the client that covers everything a navigation costs it:
the decision before the request is sent, and the scripts the framework puts into
every page. The programs run one after the other, several times, on a private Xvfb
display in a network namespace of their own; the script prints the medians and the
ratio client / reference.
Goal: at most 1.05.

Use a build without sanitizers whose start address is the page server's, e.g.
    cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release \\
          -DOLTREVAN_START_ADDRESS=http://localhost:47801/
    cmake --build build-bench --target oltrevan-desktop bare_webview
    bench/navigation_bench.py --build build-bench
"""

import argparse
import os
import statistics
import subprocess
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from startup_bench import (QuickPageServer, in_own_namespace, program_arguments, program_environment,  # noqa: E402
                           side_by_side, stop_program)

# Unmeasured navigations at the start of each run (caches, the first web process).
WARM_UP = 5

PAGE = b"""<!doctype html><html><head><meta charset=utf-8><title>bench</title></head><body><h1>Navegando</h1>
<script>
  const now = () => performance.timeOrigin + performance.now();
  addEventListener('load', () => {
    const at = Number(new URLSearchParams(location.search).get('n') || 0);
    const set = sessionStorage.getItem('set');
    const next = () => {
      sessionStorage.setItem('set', String(now()));
      location.href = '/?n=' + (at + 1);
    };
    if (set === null || at === 0) return next();
    fetch('/took?n=' + at + '&ms=' + (now() - Number(set))).then(next);
  });
</script></body></html>"""


class PageServer(QuickPageServer):
    """Serves the page and collects the times the pages report, up to `wanted`."""

    def __init__(self, port):
        self.times = []
        self.wanted = 0
        self.done = threading.Event()
        super().__init__(port, PAGE)

    def seen(self, path, query):
        if path == "/took" and int(query["n"][0]) > WARM_UP and not self.done.is_set():
            self.times.append(float(query["ms"][0]))
            if len(self.times) >= self.wanted:
                self.done.set()

    def expect(self, wanted):
        self.times = []
        self.wanted = wanted
        self.done.clear()


def run_once(command, display_name, home, server, navigations, timeout):
    """The times of `navigations` script navigations in one run of `command`, in ms."""
    server.expect(navigations)
    process = subprocess.Popen(command, env=program_environment(display_name, home), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        if not server.done.wait(timeout):
            raise TimeoutError("%s: only %d navigations measured" % (command[0], len(server.times)))
        return list(server.times[:navigations])
    finally:
        stop_program(process)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    program_arguments(parser)
    parser.add_argument("--runs", type=int, default=6)
    parser.add_argument("--navigations", type=int, default=40, help="measured navigations per run")
    parser.add_argument("--timeout", type=float, default=120)
    options = parser.parse_args()
    in_own_namespace(__file__)

    times = {"client": [], "reference": []}
    with side_by_side(options, PageServer) as (commands, server, display_name, homes):
        for _ in range(options.runs):
            for name in ("client", "reference"):
                times[name] += run_once(commands[name], display_name, homes[name], server, options.navigations,
                                        options.timeout)

    mine, bare = statistics.median(times["client"]), statistics.median(times["reference"])
    print("script navigations: %d runs of %d each, medians" % (options.runs, options.navigations))
    print("%-28s %9s %9s %8s" % ("", "client", "reference", "ratio"))
    print("%-28s %6.2f ms %6.2f ms %8.3f" % ("script navigation", mine, bare, mine / bare))
    mine_mean, bare_mean = statistics.mean(times["client"]), statistics.mean(times["reference"])
    print("%-28s %6.2f ms %6.2f ms %8.3f" % ("(means)", mine_mean, bare_mean, mine_mean / bare_mean))
    print("ratio goal: at most 1.05")


if __name__ == "__main__":
    sys.exit(main())
