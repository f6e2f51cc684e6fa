#!/usr/bin/python3
"""What a screen reader finds in Zovudaz, read over AT-SPI from the running program.

Run by test_a11y.sh inside a private X server and D-Bus session with the accessibility bus up.
Usage: test_a11y.py <program> <working folder holding chimes.wav and Zovudaz.ini>

Every control a user acts on or reads must carry a French accessible name: the eight pictures
their hover text as it stands at that moment, the clock with its display mode, the gauge with
its percentage in its name and as its value, the status line with its text, and the dialogs'
fields with their captions.
The pointer is moved and clicked with xdotool, as a user would; the menus are used through
their accessible actions, as a screen-reader user would.
"""

import os
import re
import subprocess
import sys
import time

import pyatspi

program, folder = sys.argv[1:3]

failures = []


def check(ok, what, detail=""):
    if ok:
        print(f"ok: {what}")
    else:
        failures.append(what)
        print(f"FAIL: {what}" + (f" -- {detail}" if detail else ""), file=sys.stderr)
    return ok


def wait_for(probe, timeout=10.0):
    """Polls probe() until it gives a true value or the time is up; returns its last value."""
    end = time.monotonic() + timeout
    while True:
        try:
            value = probe()
        except Exception:  # the tree changes under us while windows come and go
            value = None
        if value or time.monotonic() > end:
            return value
        time.sleep(0.1)


def descendants(node):
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield child
            yield from descendants(child)


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def focusable(node):
    return node.getState().contains(pyatspi.STATE_FOCUSABLE)


# Roles are compared by their number: their names change between releases (a push button is
# "push button" in at-spi 2.46, "button" in 2.56).
BUTTON, TEXT, STATUS_BAR, MENU_ITEM = (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TEXT,
                                       pyatspi.ROLE_STATUS_BAR, pyatspi.ROLE_MENU_ITEM)


def role(node):
    return node.getRole()


def text_of(node):
    try:
        text = node.queryText()
        return text.getText(0, text.characterCount)
    except NotImplementedError:
        return None


def centre(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x + box.width // 2, box.y + box.height // 2


def xdotool(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True)


def move_to(node):
    x, y = centre(node)
    xdotool("mousemove", x, y)


def click(node):
    x, y = centre(node)
    xdotool("mousemove", x, y, "click", 1)


def press(node):
    """The first accessible action of a button or a menu item: what a screen reader does."""
    node.queryAction().doAction(0)


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def frame(app, title):
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is not None and window.name == title and showing(window):
            return window
    return None


def find(root, predicate):
    return next((n for n in descendants(root) if predicate(n)), None)


def find_all(root, predicate):
    return [n for n in descendants(root) if predicate(n)]


def menu_item(app, name):
    return find(app, lambda n: role(n) == MENU_ITEM and n.name == name)


# The settings the program reads at start-up: every preset has a time of its own here, so a
# name that shows the built-in times instead of the loaded ones is seen.
minutes = [12, 7, 4, 9, 1, 8, 35]
hover_labels = ["Oeuf dur", "Oeuf Mollet", "Oeuf à la Coque", "Riz", "Thé", "Spaghetti",
                "Galette des Rois"]
options_labels = ["Oeuf dur", "Oeuf Mollet", "Oeuf à la Coque", "Riz", "Thé", "Spaghetti",
                  "Galette", "Divers..."]
custom = "5"
with open(os.path.join(folder, "Zovudaz.ini"), "wb") as ini:
    ini.write(("Temps de Cuisson:\r\n" + "".join(f"{m}\r\n" for m in minutes) + custom + "\r\n")
              .encode("cp1252"))


def hover_names(values):
    return [f"{label}: {m} minutes" for label, m in zip(hover_labels, values)] + ["Divers..."]


HOVER = re.compile(r"^(.+: -?\d+ minutes|Divers\.\.\.)$")

env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
           SDL_AUDIODRIVER="dummy")
proc = subprocess.Popen([program], cwd=folder, env=env)
try:
    app = wait_for(lambda: application(proc.pid), 20)
    if not check(app is not None, "the program shows up on the accessibility bus"):
        sys.exit(1)
    main = wait_for(lambda: frame(app, "Zovudaz 1.1 ;-)"), 20)
    if not check(main is not None, "the main window is there, named by its title"):
        sys.exit(1)

    # ---- the eight pictures, left to right, before any pointer move
    def pictures():
        found = [n for n in descendants(main)
                 if role(n) != STATUS_BAR and showing(n) and HOVER.match(n.name or "")]
        return sorted(found, key=lambda n: centre(n)[0])

    images = wait_for(lambda: len(pictures()) == 8 and pictures(), 10) or pictures()
    names = [n.name for n in images]
    check(names == hover_names(minutes),
          "the eight pictures are named by their hover texts, with the times read at start-up",
          f"found {names}")
    check(all(focusable(n) for n in images), "the pictures are focus stops")
    descriptions = [n.description for n in images]
    check(descriptions == [f"Touche {k}" for k in range(1, 9)],
          "each picture's description names its key, 1 to 8", f"found {descriptions}")

    # ---- the clock and its display mode
    clock = find(main, lambda n: "00:00" in (n.name or "") and role(n) != STATUS_BAR)
    if check(clock is not None, "the clock has a name holding its text \"00:00\""):
        first = clock.name
        check(first != "00:00", "the clock's name also tells its mode", f"name {first!r}")
        click(clock)
        second = wait_for(lambda: clock.name != first and clock.name, 5)
        check(bool(second) and "00:00" in second,
              "a click on the clock changes the mode in its name",
              f"before {first!r}, after {second!r}")
        click(clock)
        check(wait_for(lambda: clock.name == first, 5),
              "a second click brings the first mode's name back", f"name {clock.name!r}")
        check(focusable(clock), "the clock is a focus stop")

    # ---- the gauge and its percentage
    gauge = find(main, lambda n: re.search(r"\b0 ?%", n.name or "") is not None)
    if check(gauge is not None, "the gauge has a name holding its percentage \"0%\""):
        check(not focusable(gauge), "the gauge is no focus stop")
        try:
            value = gauge.queryValue()
            bounds = (value.minimumValue, value.maximumValue, value.currentValue)
        except NotImplementedError:
            value, bounds = None, None
        check(bounds == (0, 100, 0), "the gauge offers its value: 0 of 0 to 100",
              f"found {bounds}")

    # ---- the status line: the hover text, then empty over the bar's own surface
    status = find(main, lambda n: role(n) == STATUS_BAR)
    if check(status is not None, "the status line is there"):
        tea, rice = images[4], images[3]
        move_to(tea)
        check(wait_for(lambda: status.name == "Thé: 1 minutes", 5),
              "the status line is named by the hover text", f"name {status.name!r}")
        # Between the rice and the tea pictures lies the bar's own surface.
        (rx, ry), (tx, _) = centre(rice), centre(tea)
        xdotool("mousemove", (rx + tx) // 2, ry)
        check(wait_for(lambda: status.name == "", 5),
              "over the bar's surface the status line's name is empty again",
              f"name {status.name!r}")

    # ---- a countdown: the tea, one minute
    if gauge is not None and status is not None and clock is not None:
        click(images[4])
        check(wait_for(lambda: re.match(r"^Thé: 1mn, Début: .+ - Fin: .+$", status.name), 5),
              "after the first tick the status line is named by the summary line",
              f"name {status.name!r}")
        check(wait_for(lambda: re.search(r"\b1 ?%", gauge.name), 5),
              "after the first tick the gauge's name says 1%", f"name {gauge.name!r}")
        if value is not None:
            check(wait_for(lambda: value.currentValue >= 1, 5),
                  "after the first tick the gauge's value follows",
                  f"value {value.currentValue!r}")
        check(wait_for(lambda: "00:5" in clock.name, 5),
              "the clock's name follows the countdown", f"name {clock.name!r}")

    # ---- the custom-time dialog, shown by the "Divers..." picture
    click(images[7])
    form2 = wait_for(lambda: frame(app, "Temps Maxi"), 10)
    if check(form2 is not None, "the custom-time dialog is there, named \"Temps Maxi\""):
        fields = find_all(form2, lambda n: role(n) == TEXT)
        check([(f.name, text_of(f)) for f in fields] == [("Temps en minutes", custom)],
              "its field is named by its caption and holds the custom time",
              f"found {[(f.name, text_of(f)) for f in fields]}")
        buttons = sorted(n.name for n in find_all(form2, lambda n: role(n) == BUTTON))
        check(buttons == ["Annuler", "Ok"], "its buttons are named", f"found {buttons}")
        cancel = find(form2, lambda n: role(n) == BUTTON and n.name == "Annuler")
        if cancel is not None:
            press(cancel)
            check(wait_for(lambda: frame(app, "Temps Maxi") is None, 5),
                  "\"Annuler\" works through its accessible action")

    # ---- the Options dialog, through the menu
    options = menu_item(app, "Options")
    if check(options is not None, "the menu item \"Options\" is there"):
        press(options)
    form3 = wait_for(lambda: frame(app, "Options"), 10)
    if check(form3 is not None, "the Options dialog is there, named \"Options\""):
        fields = find_all(form3, lambda n: role(n) == TEXT)
        found = sorted(((f.name, text_of(f)) for f in fields), key=lambda p: options_labels.index(p[0])
                       if p[0] in options_labels else 99)
        wanted = list(zip(options_labels, [str(m) for m in minutes] + [custom]))
        check(found == wanted, "its eight fields are named by their captions, with the times",
              f"found {found}")
        group = find(form3, lambda n: n.name == "Personnaliser les temps")
        check(group is not None, "its group box is named \"Personnaliser les temps\"")
        buttons = sorted(n.name for n in find_all(form3, lambda n: role(n) == BUTTON))
        check(buttons == ["Annuler", "Sauvegarder"], "its buttons are named", f"found {buttons}")

        # A save through the accessible interfaces: the tea becomes 2 minutes.
        tea_field = find(form3, lambda n: role(n) == TEXT and n.name == "Thé")
        save = find(form3, lambda n: role(n) == BUTTON and n.name == "Sauvegarder")
        if tea_field is not None and save is not None:
            tea_field.queryEditableText().setTextContents("2")
            check(wait_for(lambda: text_of(tea_field) == "2", 5),
                  "a field's text can be set through its accessible interface")
            press(save)
            check(wait_for(lambda: frame(app, "Options") is None, 5),
                  "\"Sauvegarder\" works through its accessible action")
            saved = minutes[:4] + [2] + minutes[5:]
            check(wait_for(lambda: [n.name for n in pictures()] == hover_names(saved), 5),
                  "after the save, the tea picture's name gives its new time, with no pointer move",
                  f"found {[n.name for n in pictures()]}")

    # ---- the About dialog, through the menu
    about_item = menu_item(app, "A Propos...")
    if check(about_item is not None, "the menu item \"A Propos...\" is there"):
        press(about_item)
    form4 = wait_for(lambda: frame(app, "A Propos"), 10)
    if check(form4 is not None, "the About dialog is there, named \"A Propos\""):
        names = [n.name for n in descendants(form4)]
        check("Zovudaz 1.1" in names, "the About dialog names the program and its version",
              f"found {names}")
        check("Ravi" in names, "the maker's link is named \"Ravi\"", f"found {names}")
        check(all(names), "every control of the About dialog has a name", f"found {names}")

    # ---- quitting through the menu
    quit_item = menu_item(app, "Quitter")
    if check(quit_item is not None, "the menu item \"Quitter\" is there"):
        press(quit_item)
        try:
            check(proc.wait(10) == 0, "\"Quitter\" ends the program with status 0")
        except subprocess.TimeoutExpired:
            check(False, "\"Quitter\" ends the program")
finally:
    if proc.poll() is None:
        proc.kill()
        proc.wait()

if failures:
    print(f"{len(failures)} accessibility check(s) failed:", file=sys.stderr)
    for what in failures:
        print(f"  - {what}", file=sys.stderr)
    sys.exit(1)
print("all accessibility checks passed")
