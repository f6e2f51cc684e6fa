#!/usr/bin/python3
"""Reads the program's windows over AT-SPI, for the dialogs' end-to-end tests.

    dialogs_a11y.py dump                  every window's tree: role [name] text
    dialogs_a11y.py texts WINDOW          the text of each entry field of WINDOW, "name=text"
    dialogs_a11y.py names WINDOW          the name of every control of WINDOW, one a line
    dialogs_a11y.py wait-name WINDOW NAME [SECONDS]
                                          waits until a control of WINDOW is named NAME
    dialogs_a11y.py active WINDOW         whether WINDOW is the active window

WINDOW is the window's title. Exit status 1 when the window or the name is not found.
"""

import signal
import sys
import time

import pyatspi


def program():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "zovudaz":
            return app
    return None


def windows():
    app = program()
    return [] if app is None else [app.getChildAtIndex(i) for i in range(app.childCount)]


def window(title):
    for win in windows():
        if win is not None and win.name == title:
            return win
    return None


def descendants(acc):
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is None:
            continue
        yield child
        yield from descendants(child)


def text_of(acc):
    try:
        text = acc.queryText()
    except NotImplementedError:
        return None
    return text.getText(0, -1)


def dump(acc, depth=0):
    text = text_of(acc)
    shown = "" if text is None or text == acc.name else f" text={text!r}"
    print("  " * depth + f"{acc.getRoleName()} [{acc.name}]{shown}")
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            dump(child, depth + 1)


def main(argv):
    command = argv[1] if len(argv) > 1 else "dump"
    if command == "dump":
        for win in windows():
            dump(win)
        return 0
    if command in ("texts", "names"):
        win = window(argv[2])
        if win is None:
            print(f"no window {argv[2]!r}", file=sys.stderr)
            return 1
        for acc in descendants(win):
            if command == "names":
                if acc.name:
                    print(acc.name)
            elif acc.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY):
                print(f"{acc.name}={text_of(acc)}")
        return 0
    if command == "wait-name":
        title, name = argv[2], argv[3]
        deadline = time.monotonic() + (float(argv[4]) if len(argv) > 4 else 10.0)
        while time.monotonic() < deadline:
            win = window(title)
            if win is not None and any(acc.name == name for acc in descendants(win)):
                return 0
            time.sleep(0.2)
        print(f"no control named {name!r} in {title!r}", file=sys.stderr)
        return 1
    if command == "active":
        win = window(argv[2])
        if win is not None and win.getState().contains(pyatspi.STATE_ACTIVE):
            return 0
        print(f"{argv[2]!r} is not the active window", file=sys.stderr)
        return 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    # A reader that stops early (grep -q, head) is no failure of ours.
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    sys.exit(main(sys.argv))
