#!/usr/bin/python3
"""Watches a session bus on which a real notification server runs, for the end-to-end tests.

It becomes the bus's monitor and writes one line to LOG for each thing it sees, in the words of
fake_notifications.py's log: "notify ID SUMMARY" once the server has answered a Notify, with
"actions A,B" (the actions asked for, "-" for none) and "hints K=V ..." before it; "close ID" for
a CloseNotification; "closed ID REASON" for the server's NotificationClosed; "invoked ID ACTION"
and "token ID" for its ActionInvoked and ActivationToken; "update KEY=VALUE ..." for every
task-bar entry signal (com.canonical.Unity.LauncherEntry.Update). "ready" is written once it
watches.

Usage: notices_watch.py LOG
"""

import sys

import dbus
import dbus.lowlevel
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

SERVICE = "org.freedesktop.Notifications"
LAUNCHER = "com.canonical.Unity.LauncherEntry"


def plain(value):
    if isinstance(value, dbus.Byte):
        return str(int(value))
    if isinstance(value, dbus.Boolean):
        return str(bool(value))
    if isinstance(value, (dbus.Double, float)):
        return str(float(value))
    return str(value)


def main():
    DBusGMainLoop(set_as_default=True)
    log = open(sys.argv[1], "a", encoding="utf-8")

    def write(line):
        log.write(line + "\n")
        log.flush()

    bus = dbus.bus.BusConnection(dbus.bus.BUS_SESSION)
    asked = {}  # Notify's serial: its summary

    def seen(_, message):
        try:
            note(message)
        except Exception as error:  # said, and the watch goes on
            print("notices_watch: %r" % error, file=sys.stderr, flush=True)
        return dbus.lowlevel.HANDLER_RESULT_HANDLED

    def note(message):
        if isinstance(message, dbus.lowlevel.MethodCallMessage) and message.get_interface() == SERVICE:
            args = message.get_args_list()
            if message.get_member() == "Notify":
                write("actions " + (",".join(str(a) for a in args[5]) or "-"))
                write("hints " + " ".join("%s=%s" % (k, plain(v)) for k, v in sorted(args[6].items())))
                asked[message.get_serial()] = str(args[3])
            elif message.get_member() == "CloseNotification":
                write("close %d" % args[0])
        elif isinstance(message, dbus.lowlevel.MethodReturnMessage) and message.get_reply_serial() in asked:
            write("notify %d %s" % (message.get_args_list()[0], asked.pop(message.get_reply_serial())))
        elif isinstance(message, dbus.lowlevel.SignalMessage):
            args = message.get_args_list()
            member = message.get_member()
            if message.get_interface() == SERVICE and member == "NotificationClosed":
                write("closed %d %d" % (args[0], args[1]))
            elif message.get_interface() == SERVICE and member == "ActionInvoked":
                write("invoked %d %s" % (args[0], args[1]))
            elif message.get_interface() == SERVICE and member == "ActivationToken":
                write("token %d" % args[0])
            elif message.get_interface() == LAUNCHER and member == "Update":
                pairs = ["%s=%s" % (k, plain(v)) for k, v in sorted((str(k), v) for k, v in args[1].items())]
                write("update " + " ".join(pairs))

    bus.add_message_filter(seen)
    bus.call_blocking("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Monitoring",
                      "BecomeMonitor", "asu", ([], dbus.UInt32(0)))
    write("ready")
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
