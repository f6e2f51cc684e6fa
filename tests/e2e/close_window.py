#!/usr/bin/python3
"""Asks windows to close as a window manager's close button does (WM_DELETE_WINDOW).

Usage: close_window.py WINDOW...   (ids in decimal or 0x hex)
"""

import sys

from Xlib import X, display
from Xlib.protocol import event


def main():
    d = display.Display()
    protocols = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    for arg in sys.argv[1:]:
        window = d.create_resource_object("window", int(arg, 0))
        message = event.ClientMessage(window=window, client_type=protocols,
                                      data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(message, event_mask=X.NoEventMask)
    # A round trip: the server has sent the messages on before this ends.
    d.sync()
    d.close()


if __name__ == "__main__":
    main()
