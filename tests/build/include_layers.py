#!/usr/bin/env python3
"""Checks that each folder of src/ includes only what the layout allows.

Reads every `#include "..."` line under src/ and fails, naming the file, the line
and the rule, when a file includes a header of an area its own area may not use.
The table below is the map of the README's layout section, kept as data. It fails
too when a file not named for a system (*_linux.cpp, *_posix.cpp...) includes an
operating system's header, or reads the environment, locks a standard stream or
opens a /proc path, outside the framework's backend.

Usage: include_layers.py REPOSITORY_DIR (the folder that holds src/)
"""
import re
import sys
from pathlib import Path

# Where each area's files are, relative to src/: a folder ending in "/" holds its
# files and sub-folders; any other name is one file. The longest match decides, so
# framework/gtk/ is its own area inside framework/. "components/*/" makes each
# component folder an area of its own, named after it.
AREAS = [
    ("support", ["support/"]),
    ("framework", ["framework/"]),
    ("framework/gtk", ["framework/gtk/"]),
    ("framework/navigation/web_process", ["framework/navigation/web_process/"]),
    ("components/*", ["components/*/"]),
    ("manifest", ["manifest/"]),
    ("shell", ["shell/", "main.cpp"]),
]

# The generated maker values: in the build's generated folder, not in src/.
GENERATED = {"maker_values.hpp": "generated"}

# What each area may include. "self" is the including component's own folder.
ALLOWED = {
    "support": {"support"},
    "framework": {"framework", "support"},
    "framework/gtk": {"framework/gtk", "framework", "support"},
    # The module the engine loads into its web processes: no backend, no window side.
    "framework/navigation/web_process": {"framework/navigation/web_process", "framework", "support"},
    "components/*": {"self", "framework", "support"},
    "manifest": {"manifest", "framework", "support", "generated"},
    "shell": {"shell", "manifest", "components/*", "framework/gtk", "framework", "support", "generated"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')

# The operating system's own headers, and where they may be included: files named for
# their system anywhere, and the framework's backend: its folder, the module it loads
# into the engine's web processes, and the files named for it elsewhere in the
# framework (the navigation route's *_gtk files).
SYSTEM_HEADER = re.compile(
    r'^\s*#\s*include\s+<((?:unistd|fcntl|signal|pthread|spawn|poll|dirent|termios|windows)\.h|sys/[^>]+)>')
SYSTEM_NAMED_FILE = re.compile(r"_(linux|posix|windows)\.(cpp|hpp)$")
BACKEND_NAMED_FILE = re.compile(r"^framework/.*_gtk\.(cpp|hpp)$")
SYSTEM_HEADER_AREAS = {"framework/gtk", "framework/navigation/web_process"}

# System facilities reached without a system header of their own, held to the same
# places: the environment, the C library's stream locks, and the /proc file system.
# Comment lines are not read.
SYSTEM_CALL = re.compile(r'\b((?:g_|secure_)?getenv|(?:un)?setenv|f(?:un)?lockfile)\s*\(|("/proc/)')


def area_of(relative):
    """The area a path under src/ belongs to, or None. A framework file named for the
    backend (*_gtk) is the backend's wherever it sits, so the neutral core cannot
    reach it."""
    if BACKEND_NAMED_FILE.match(relative) and not relative.startswith("framework/navigation/web_process/"):
        return "framework/gtk"
    best, best_length = None, -1
    for area, places in AREAS:
        for place in places:
            if place.endswith("/"):
                pattern = re.escape(place[:-1]).replace(r"\*", "[^/]+") + "/"
                found = re.match(pattern, relative)
                if found and len(found.group(0)) > best_length:
                    name = area
                    if "*" in area:
                        name = found.group(0).rstrip("/")
                    best, best_length = name, len(found.group(0))
            elif relative == place and len(place) > best_length:
                best, best_length = area, len(place)
    return best


def rule_of(area):
    """The table's row for an area: a component's folder uses the components row."""
    return "components/*" if area.startswith("components/") else area


def allows(area, target):
    for allowed in ALLOWED[rule_of(area)]:
        if allowed == "self" and target == area:
            return True
        if allowed == "components/*" and target.startswith("components/"):
            return True
        if allowed == target:
            return True
    return False


def main():
    source = Path(sys.argv[1]) / "src"
    if not (source / "main.cpp").is_file():
        # A wrong folder would read nothing and pass: say so instead.
        print(f"{source} holds no src/main.cpp: give the repository's folder")
        return 2
    faults = []
    for path in sorted(source.rglob("*")):
        if path.suffix not in (".cpp", ".hpp", ".h") or not path.is_file():
            continue
        relative = path.relative_to(source).as_posix()
        area = area_of(relative)
        if area is None:
            faults.append(f"src/{relative}: in no area of the table; add it to AREAS")
            continue
        system_facilities_allowed = (SYSTEM_NAMED_FILE.search(relative) or BACKEND_NAMED_FILE.match(relative)
                                     or rule_of(area) in SYSTEM_HEADER_AREAS)
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            system = SYSTEM_HEADER.match(line)
            if system and not system_facilities_allowed:
                faults.append(f"src/{relative}:{number}: includes the system header <{system.group(1)}>; "
                              "system calls go in a file named for its system (*_linux.cpp, *_posix.cpp)")
            call = None if line.lstrip().startswith("//") else SYSTEM_CALL.search(line)
            if call and not system_facilities_allowed:
                used = f"{call.group(1)}()" if call.group(1) else "a /proc path"
                faults.append(f"src/{relative}:{number}: uses {used}; "
                              "system calls go in a file named for its system (*_linux.cpp, *_posix.cpp)")
            match = INCLUDE.match(line)
            if not match:
                continue
            name = match.group(1)
            target = GENERATED.get(name) or area_of(name)
            if target is None or (target not in GENERATED.values() and not (source / name).is_file()):
                faults.append(f"src/{relative}:{number}: includes \"{name}\", which is no file of src/ by its path")
            elif not allows(area, target):
                faults.append(f"src/{relative}:{number}: {area} may not include {target} (\"{name}\")")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} fault(s) against the layout (tests/build/include_layers.py)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
