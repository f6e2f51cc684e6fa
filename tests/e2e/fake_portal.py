#!/usr/bin/python3
"""The desktop portal's settings, for the end-to-end tests: it owns org.freedesktop.portal.Desktop
on the session bus and answers org.freedesktop.portal.Settings ReadOne (and Read, as the older
portals do, the value wrapped in one more variant) for GNOME's title-bar button layout,
org.gnome.desktop.wm.preferences button-layout, with LAYOUT. It writes "ready" to LOG once the
name is owned, and "read METHOD" for each question.

Usage: fake_portal.py LOG LAYOUT
"""

import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

SERVICE = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
INTERFACE = "org.freedesktop.portal.Settings"
NAMESPACE = "org.gnome.desktop.wm.preferences"
KEY = "button-layout"


class NotFound(dbus.DBusException):
    _dbus_error_name = "org.freedesktop.portal.Error.NotFound"


class Settings(dbus.service.Object):
    def __init__(self, bus, log, layout):
        super().__init__(bus, PATH)
        self.log = log
        self.layout = layout

    def write(self, line):
        self.log.write(line + "\n")
        self.log.flush()

    def value(self, namespace, key):
        if namespace != NAMESPACE or key != KEY:
            raise NotFound("Requested setting not found")
        return self.layout

    @dbus.service.method(INTERFACE, in_signature="ss", out_signature="v")
    def ReadOne(self, namespace, key):
        self.write("read ReadOne")
        return self.value(namespace, key)

    @dbus.service.method(INTERFACE, in_signature="ss", out_signature="v")
    def Read(self, namespace, key):
        self.write("read Read")
        return dbus.String(self.value(namespace, key), variant_level=1)


def main():
    DBusGMainLoop(set_as_default=True)
    log = open(sys.argv[1], "a", encoding="utf-8")
    bus = dbus.SessionBus()
    settings = Settings(bus, log, sys.argv[2])
    bus.request_name(SERVICE, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    settings.write("ready")
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
