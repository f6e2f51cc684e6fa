#!/usr/bin/env python3
"""Fails when two units include each other.

A unit is X.h with its X.cpp; unit A needs unit B when A.h or A.cpp includes "B.h". The windows
may reach one another (through Form1 .. Form4); nothing else may need what needs it.
Usage: scripts/check-includes.py [folder]   (default: src)
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)\.h"', re.M)


def main(folder: str) -> int:
    units, needs = {}, {}
    for path in pathlib.Path(folder).rglob("*"):
        if path.suffix in (".h", ".cpp"):
            units.setdefault(path.stem, set()).add(path.parent.name)
            for name in INCLUDE.findall(path.read_text()):
                if pathlib.Path(name).name != path.stem:
                    needs.setdefault(path.stem, set()).add(pathlib.Path(name).name)
    pairs = sorted((a, b) for a in needs for b in needs[a]
                   if a < b and a in needs.get(b, ())
                   and units.get(a, {"?"}) | units.get(b, {"?"}) != {"forms"})
    for a, b in pairs:
        print(f"{a} and {b} include each other", file=sys.stderr)
    return 1 if pairs else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "src"))
