#!/usr/bin/python3
"""A window manager that never lets a program bring itself to the front.

It takes the window manager's place on the root window and says it keeps _NET_ACTIVE_WINDOW
(_NET_SUPPORTED, _NET_SUPPORTING_WM_CHECK), maps each window that asks and gives it the keyboard,
naming it in the root's _NET_ACTIVE_WINDOW, as a window manager does for a new window. Every
_NET_ACTIVE_WINDOW request is refused: it only writes "refused WINDOW" to its output. "ready" is
written once it holds the place.
"""

import sys

from Xlib import X, Xatom, display


def main():
    d = display.Display()
    root = d.screen().root
    atom = lambda name: d.intern_atom(name)
    active = atom("_NET_ACTIVE_WINDOW")
    check_atom = atom("_NET_SUPPORTING_WM_CHECK")
    name_atom = atom("_NET_WM_NAME")
    utf8 = atom("UTF8_STRING")

    root.change_attributes(event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
    d.sync()
    check = root.create_window(-10, -10, 1, 1, 0, X.CopyFromParent)
    for w in (root, check):
        w.change_property(check_atom, Xatom.WINDOW, 32, [check.id])
    check.change_property(name_atom, utf8, 8, b"refusing")
    root.change_property(atom("_NET_SUPPORTED"), Xatom.ATOM, 32, [active, check_atom, name_atom])
    d.sync()
    print("ready", flush=True)

    while True:
        e = d.next_event()
        if e.type == X.MapRequest:
            e.window.map()
            e.window.set_input_focus(X.RevertToPointerRoot, X.CurrentTime)
            root.change_property(active, Xatom.WINDOW, 32, [e.window.id])
            d.flush()
        elif e.type == X.ConfigureRequest:
            values = {}
            for key, flag in (("x", X.CWX), ("y", X.CWY), ("width", X.CWWidth),
                              ("height", X.CWHeight), ("border_width", X.CWBorderWidth)):
                if e.value_mask & flag:
                    values[key] = getattr(e, key)
            if e.value_mask & X.CWStackMode:
                values["stack_mode"] = e.stack_mode
            e.window.configure(**values)
            d.flush()
        elif e.type == X.ClientMessage and e.client_type == active:
            print("refused %#x" % e.window.id, flush=True)


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(0)
