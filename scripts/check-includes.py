#!/usr/bin/env python3
"""Fails when an include crosses the plan of the sources.

The sources are in layers (src/engine, src/platform, src/forms, src/app), and the platform layer
in rooms (src/platform/core, look, sound, desktop, shell, controls). Three rules:

1. A file includes only its own layer or room and those ALLOWED names for it: "engine/Clock.h"
   in a room allowed the engine, "platform/sound/MediaPlayer.h" in one allowed the sound. Every
   include of the program's own names its layer and room, and the file is there (but the headers
   the build generates, GENERATED).
2. A layer or room named in QT_MODULES includes Qt's headers from those modules only: the engine
   none, the sound and the core Qt Core alone, the look no widgets. The modules are read from
   the Qt headers installed (the folder QtCore, QtGui ... that holds <QTimer>).
3. No two units include each other: a unit is X.h with its X.cpp; unit A needs unit B when A.h
   or A.cpp includes "B.h". The windows may reach one another (through Form1 .. Form4).

Usage: scripts/check-includes.py [folder]   (default: src)
"""
import glob
import os
import pathlib
import re
import sys

# What each layer or room may include besides itself.
ALLOWED = {
    "engine": set(),
    "platform/core": {"engine"},
    "platform/look": {"engine", "platform/core"},
    "platform/sound": {"engine", "platform/core"},
    "platform/desktop": {"engine", "platform/core", "platform/look"},
    "platform/shell": {"engine", "platform/core", "platform/look", "platform/desktop"},
    "platform/controls": {"engine", "platform/core", "platform/look", "platform/desktop",
                          "platform/shell"},
    "forms": {"engine", "platform/core", "platform/look", "platform/sound", "platform/desktop",
              "platform/shell", "platform/controls"},
    "app": {"engine", "platform/core", "platform/look", "platform/sound", "platform/desktop",
            "platform/shell", "platform/controls", "forms"},
}

# The Qt modules a layer or room may take headers from; one not named here may take any.
QT_MODULES = {
    "engine": set(),
    "platform/core": {"QtCore"},
    "platform/sound": {"QtCore"},
    "platform/look": {"QtCore", "QtGui", "QtSvg"},
}

# Headers the build writes, included by their bare names, and who includes them.
GENERATED = {
    "Version.h": {"forms"},
    "xdg-activation-v1-client-protocol.h": {"platform/desktop"},
}

OWN = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SYSTEM = re.compile(r'^\s*#\s*include\s+<([^>]+)>', re.M)
QT_HEADER = re.compile(r"^(Qt[A-Za-z]+)/|^(Q[A-Za-z]+)$")


def place_of(path: pathlib.Path, root: pathlib.Path) -> str:
    """The layer, or platform/ROOM, a file of the sources is in."""
    parts = path.relative_to(root).parts
    if parts[0] == "platform" and len(parts) > 2:
        return "platform/" + parts[1]
    return parts[0]


def qt_include_root():
    for candidate in ([os.environ.get("ZOVUDAZ_QT_HEADERS", "")] +
                      sorted(glob.glob("/usr/include/*/qt6")) + ["/usr/include/qt6"]):
        if candidate and os.path.isdir(os.path.join(candidate, "QtCore")):
            return pathlib.Path(candidate)
    return None


def qt_module_of(header: str, qt_root: pathlib.Path):
    """The Qt module of <QTimer> or <QtGui/qguiapplication_platform.h>; None when not Qt's."""
    match = QT_HEADER.match(header)
    if not match:
        return None
    if match.group(1):
        return match.group(1)
    modules = sorted(p.parent.name for p in qt_root.glob(f"Qt*/{header}"))
    return modules[0] if modules else None


def check_places(root: pathlib.Path, files, qt_root) -> list:
    faults = []
    for path in files:
        place = place_of(path, root)
        if place not in ALLOWED:
            faults.append(f"{path}: {place} is not a layer or room of the plan")
            continue
        text = path.read_text()
        for name in OWN.findall(text):
            if name in GENERATED:
                if place not in GENERATED[name]:
                    faults.append(f"{path}: includes the generated {name}, kept for "
                                  f"{', '.join(sorted(GENERATED[name]))}")
                continue
            target = root / name
            if not target.is_file():
                faults.append(f'{path}: "{name}" is not a file of {root}/ (an include names '
                              "its layer and room)")
                continue
            other = place_of(target, root)
            if other != place and other not in ALLOWED[place]:
                faults.append(f'{path}: {place} may not include "{name}" ({other}); it may '
                              f"include {', '.join(sorted(ALLOWED[place])) or 'nothing else'}")
        if place in QT_MODULES:
            for header in SYSTEM.findall(text):
                module = qt_module_of(header, qt_root)
                if module is not None and module not in QT_MODULES[place]:
                    allowed = ", ".join(sorted(QT_MODULES[place])) or "no Qt at all"
                    faults.append(f"{path}: {place} may not include <{header}> ({module}); "
                                  f"it may take {allowed}")
    return faults


def check_pairs(files) -> list:
    units, needs = {}, {}
    for path in files:
        units.setdefault(path.stem, set()).add(path.parent.name)
        for name in OWN.findall(path.read_text()):
            other = pathlib.Path(name).stem
            if other != path.stem:
                needs.setdefault(path.stem, set()).add(other)
    pairs = sorted((a, b) for a in needs for b in needs[a]
                   if a < b and a in needs.get(b, ())
                   and units.get(a, {"?"}) | units.get(b, {"?"}) != {"forms"})
    return [f"{a} and {b} include each other" for a, b in pairs]


def main(folder: str) -> int:
    root = pathlib.Path(folder)
    files = sorted(p for p in root.rglob("*") if p.suffix in (".h", ".cpp"))
    qt_root = qt_include_root()
    if qt_root is None:
        print("Qt's headers are not installed (scripts/install-deps.sh test), or set "
              "ZOVUDAZ_QT_HEADERS to the folder that holds QtCore", file=sys.stderr)
        return 1
    faults = check_places(root, files, qt_root) + check_pairs(files)
    for fault in faults:
        print(fault, file=sys.stderr)
    if not faults:
        print(f"{len(files)} files: every include within the plan")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "src"))
