#!/usr/bin/env python3
"""A display server that answers a little, or all of what its first client asks, then nothing.

Usage: fake_display.py HOW WHERE LOG
HOW is what it does with each connection it takes, as a Wayland compositor:
  silent        takes it and never answers
  closing       closes it at once
  garbage       sends bytes that are no Wayland message, then nothing
  one-global    answers the registry with one global (wl_compositor), then nothing: the sync's
                answer never comes
  then-silent   answers the first client's registry (wl_compositor, wl_shm, xdg_wm_base) and
                its sync, as a live compositor would, then nothing more, to it or to any other
                client: a compositor that freezes once the first round trip is done
or as an X server:
  x-then-silent answers the first client's connection set-up (one screen), then nothing more,
                to it or to any other client
WHERE is a Unix socket path, or @x11 for the first X display from :9101 up that is free, in the
abstract namespace (where libxcb looks first); its name (":9101") is then the LOG's first line. A line "accepted" goes to LOG for each connection taken, and
"answered" once a round trip was answered in full; LOG is created once the socket listens. The
connections are held open until the process is stopped.
"""
import os
import socket
import struct
import sys

how, where, log = sys.argv[1], sys.argv[2], sys.argv[3]


def note(line):
    with open(log, "a") as out:
        out.write(line + "\n")


def message(target, opcode, arguments):
    return struct.pack("<II", target, (8 + len(arguments)) << 16 | opcode) + arguments


def global_event(registry, name, interface, version):
    text = interface.encode() + b"\0"
    text += b"\0" * (-len(text) % 4)
    arguments = struct.pack("<II", name, len(interface) + 1) + text + struct.pack("<I", version)
    return message(registry, 0, arguments)


def read_requests(connection, count):
    """The new ids of the first `count` requests of wl_display (object 1): get_registry, sync."""
    data = b""
    ids = []
    while len(ids) < count:
        while len(data) < 8:
            more = connection.recv(4096)
            if not more:
                return None
            data += more
        target, head = struct.unpack("<II", data[:8])
        size = head >> 16
        while len(data) < size:
            more = connection.recv(4096)
            if not more:
                return None
            data += more
        if target == 1 and size >= 12:
            ids.append(struct.unpack("<I", data[8:12])[0])
        data = data[size:]
    return ids


def x_setup(connection):
    """Reads an X client's set-up request; answers it with one screen of 24 bits, one visual."""
    data = b""
    while len(data) < 12:
        more = connection.recv(4096)
        if not more:
            return False
        data += more
    name, auth = struct.unpack("<HH", data[6:10])
    rest = 12 + name + (-name % 4) + auth + (-auth % 4)
    while len(data) < rest:
        more = connection.recv(4096)
        if not more:
            return False
        data += more
    vendor = b"Fake"
    visual = struct.pack("<IBBHIIII", 0x21, 4, 8, 256, 0xFF0000, 0xFF00, 0xFF, 0)  # TrueColor
    depth = struct.pack("<BBHI", 24, 0, 1, 0) + visual
    screen = struct.pack("<IIIIIHHHHHHIBBBB", 0x100, 0x20, 0xFFFFFF, 0, 0, 640, 480, 169, 127,
                         1, 1, 0x21, 0, 0, 24, 1) + depth
    formats = struct.pack("<BBBxxxxx", 24, 32, 32)
    body = struct.pack("<IIIIHHBBBBBBBBxxxx", 1, 0x200000, 0x1FFFFF, 0, len(vendor), 0xFFFF, 1, 1,
                       0, 0, 32, 32, 8, 255) + vendor + formats + screen
    connection.sendall(struct.pack("<BxHHH", 1, 11, 0, len(body) // 4) + body)
    return True


server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
if where == "@x11":
    for number in range(9101, 9400):
        if os.path.exists("/tmp/.X11-unix/X%d" % number):
            continue
        try:
            server.bind("\0/tmp/.X11-unix/X%d" % number)
            break
        except OSError:
            continue
    else:
        sys.exit("no free X display between :9101 and :9399")
    server.listen(8)
    note(":%d" % number)
else:
    server.bind(where)
    server.listen(8)
    open(log, "a").close()
held = []
answered = False
while True:
    connection, _ = server.accept()
    note("accepted")
    if how == "closing":
        connection.close()
        continue
    held.append(connection)
    if how == "garbage":
        connection.sendall(b"\xff" * 3 + b"not a wayland message at all\n" * 4)
    elif how == "one-global":
        ids = read_requests(connection, 1)
        if ids:
            connection.sendall(global_event(ids[0], 1, "wl_compositor", 4))
    elif how == "x-then-silent" and not answered:
        if x_setup(connection):
            answered = True
            note("answered")
    elif how == "then-silent" and not answered:
        ids = read_requests(connection, 2)
        if ids:
            registry, callback = ids
            answer = b"".join(global_event(registry, n + 1, interface, version)
                              for n, (interface, version) in
                              enumerate([("wl_compositor", 4), ("wl_shm", 1),
                                         ("xdg_wm_base", 2)]))
            answer += message(callback, 0, struct.pack("<I", 1))  # wl_callback.done
            connection.sendall(answer)
            answered = True
            note("answered")
