#!/usr/bin/env python3
"""Shows that the include check catches what it is there for.

On a copy of the repository's src/, the check must pass as the tree is, then fail,
naming file, line and rule, once wrong includes are planted: a lower layer including a
higher one, a layer including one beside it that it may not use, a system header or a
backend's file in the backend-neutral core. A folder without src/main.cpp is refused rather than read as
an empty, faultless tree.

Usage: include_layers_test.py REPOSITORY_DIR
"""
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

CHECK = Path(__file__).with_name("include_layers.py")

# (file under src/, line planted after the first line, what the check must say)
PLANTS = [
    # An environment read, a stream lock or a /proc path in a file not named for its system.
    ("components/updater/install/update_installation.cpp", 'const char* root = std::getenv("SYSTEMROOT");',
     "uses getenv()"),
    ("manifest/update_settings.cpp", 'setenv("LANG", "C", 1);', "uses setenv()"),
    ("shell/launch.cpp", "flockfile(stderr);", "uses flockfile()"),
    ("shell/activation.cpp", "funlockfile(stderr);", "uses funlockfile()"),
    ("support/text_replace.cpp", 'const char* self = "/proc/self/exe";', "uses a /proc path"),
    ("support/text_error.hpp", '#include "framework/error.hpp"',
     'support may not include framework ("framework/error.hpp")'),
    ("framework/error.cpp", '#include "shell/launch.hpp"', 'framework may not include shell ("shell/launch.hpp")'),
    ("components/opener/system_launcher.cpp", '#include "components/updater/update_service.hpp"',
     'components/opener may not include components/updater ("components/updater/update_service.hpp")'),
    ("manifest/identity.hpp", '#include "shell/launch.hpp"', 'manifest may not include shell ("shell/launch.hpp")'),
    ("framework/application.cpp", "#include <sys/stat.h>", "includes the system header <sys/stat.h>"),
    # A file named for the backend is the backend's, even among the core's folders.
    ("framework/command_channel.cpp", '#include "framework/navigation/decision_channel_gtk.hpp"',
     'framework may not include framework/gtk ("framework/navigation/decision_channel_gtk.hpp")'),
]

# Lines planted the same way that the check must let pass: the same words on a
# comment line.
HARMLESS = [
    ("support/rfc3339.cpp", '// std::getenv("TZ") and "/proc/" are read by the system files, not here.'),
]


def run_check(folder):
    done = subprocess.run([sys.executable, str(CHECK), str(folder)], capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr


def fail(message):
    print(message)
    sys.exit(1)


def main():
    repository = Path(sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="include-layers-") as scratch:
        copy = Path(scratch) / "repository"
        shutil.copytree(repository / "src", copy / "src")

        code, output = run_check(copy)
        if code != 0:
            fail(f"the check fails on the tree as it is (exit {code}):\n{output}")

        for name, line, *_ in PLANTS + HARMLESS:
            path = copy / "src" / name
            lines = path.read_text(encoding="utf-8").splitlines(keepends=True)
            lines.insert(1, line + "\n")
            path.write_text("".join(lines), encoding="utf-8")
        code, output = run_check(copy)
        if code != 1:
            fail(f"planted includes: exit {code}, not 1:\n{output}")
        for name, _, said in PLANTS:
            expected = f"src/{name}:2: "
            if not any(row.startswith(expected) and said in row for row in output.splitlines()):
                fail(f"planted includes: no line {expected}... {said!r} in:\n{output}")
        for name, _ in HARMLESS:
            if f"src/{name}:2: " in output:
                fail(f"a harmless line in src/{name} was named a fault:\n{output}")
        if f"{len(PLANTS)} fault(s) against the layout" not in output:
            fail(f"planted includes: the count of faults is not {len(PLANTS)}:\n{output}")

        code, output = run_check(copy / "src")
        if code != 2 or "holds no src/main.cpp" not in output:
            fail(f"a folder without src/main.cpp: exit {code}, not 2 with the reason:\n{output}")
    print("the include check passes the tree, names each planted include and refuses a wrong folder")


if __name__ == "__main__":
    main()
