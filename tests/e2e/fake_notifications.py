#!/usr/bin/python3
"""A notification server that shows nothing, for the end-to-end tests.

It owns org.freedesktop.Notifications on the session bus and writes one line to LOG for each
thing it hears: "notify ID SUMMARY", "close ID", and, for every task-bar entry signal
(com.canonical.Unity.LauncherEntry.Update), "update KEY=VALUE ..." in the order of the keys. A test
chooses a notification as a user would with
    dbus-send --session --dest=org.freedesktop.Notifications /org/freedesktop/Notifications \
        io.github.ravi.ZovudazTest.Choose uint32:ID
which makes the server send ActionInvoked(ID, "default"). "ready" is written once the name is
owned.

With --token COMMAND the server first asks COMMAND (which prints an xdg-activation token that it
got from the Wayland compositor, as newer servers do for the user's click) and sends
ActivationToken(ID, TOKEN) before ActionInvoked, writing "token TOKEN" ("no token" when COMMAND
gave none).

Usage: fake_notifications.py LOG [--token COMMAND]
"""

import subprocess
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

SERVICE = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"


class Notifications(dbus.service.Object):
    def __init__(self, bus, log, token_command=None):
        super().__init__(bus, PATH)
        self.log = log
        self.next_id = 0
        self.token_command = token_command

    def write(self, line):
        self.log.write(line + "\n")
        self.log.flush()

    @dbus.service.method(SERVICE, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        self.next_id += 1
        self.write("notify %d %s" % (self.next_id, summary))
        return dbus.UInt32(self.next_id)

    @dbus.service.method(SERVICE, in_signature="u", out_signature="")
    def CloseNotification(self, id):
        self.write("close %d" % id)
        self.NotificationClosed(id, dbus.UInt32(3))

    @dbus.service.method(SERVICE, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["actions", "body"]

    @dbus.service.method(SERVICE, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("fake", "zovudaz-tests", "1", "1.2")

    @dbus.service.signal(SERVICE, signature="uu")
    def NotificationClosed(self, id, reason):
        pass

    @dbus.service.signal(SERVICE, signature="us")
    def ActionInvoked(self, id, action):
        pass

    @dbus.service.signal(SERVICE, signature="us")
    def ActivationToken(self, id, token):
        pass

    @dbus.service.method("io.github.ravi.ZovudazTest", in_signature="u", out_signature="")
    def Choose(self, id):
        self.write("chosen %d" % id)
        if self.token_command:
            try:
                token = subprocess.run(self.token_command, capture_output=True, text=True,
                                       timeout=10).stdout.strip()
            except subprocess.TimeoutExpired:
                token = ""
            if token:
                self.write("token " + token)
                self.ActivationToken(id, token)
            else:
                self.write("no token")
        self.ActionInvoked(id, "default")


def main():
    DBusGMainLoop(set_as_default=True)
    log = open(sys.argv[1], "a", encoding="utf-8")
    bus = dbus.SessionBus()
    token_command = None
    if len(sys.argv) > 3 and sys.argv[2] == "--token":
        token_command = [sys.argv[3]]
    server = Notifications(bus, log, token_command)

    def update(app_uri, properties):
        pairs = ["%s=%s" % (k, bool(v) if isinstance(v, dbus.Boolean) else float(v))
                 for k, v in sorted((str(k), v) for k, v in properties.items())]
        server.write("update " + " ".join(pairs))

    bus.add_signal_receiver(update, signal_name="Update",
                            dbus_interface="com.canonical.Unity.LauncherEntry")
    bus.request_name(SERVICE, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    server.write("ready")
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
