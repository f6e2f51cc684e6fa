#!/usr/bin/env python3
"""Keys pressed as from a keyboard on kwin_wayland, through kwin's own fake-input protocol
(org_kde_kwin_fake_input, offered to every client when kwin runs with
KWIN_WAYLAND_NO_PERMISSION_CHECKS=1). kwin gives them to the window with the keyboard focus.

    kwin_input.py key 6            # Linux key code 6, the "5" key: pressed, then released
    kwin_input.py key 19 23 44     # r, i, z

The Wayland connection is spoken directly on the socket (the messages are small and few), so
nothing is needed beyond Python. The socket is $WAYLAND_DISPLAY, a path or a name in
$XDG_RUNTIME_DIR. Ends after a round trip, once kwin has handled every key.
"""

import os
import socket
import struct
import sys

FAKE_INPUT = "org_kde_kwin_fake_input"
# Requests: wl_display.sync 0 and get_registry 1; wl_registry.bind 0; the fake input's
# authenticate 0 and keyboard_key 10 (since version 4). Events: wl_display.error 0,
# wl_registry.global 0, wl_callback.done 0.
DISPLAY_ID = 1


class Connection:
    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.next_id = 2
        self.pending = b""

    def new_id(self):
        new = self.next_id
        self.next_id += 1
        return new

    def send(self, obj, opcode, payload=b""):
        size = 8 + len(payload)
        self.sock.sendall(struct.pack("=II", obj, (size << 16) | opcode) + payload)

    def events(self):
        """Yields (object, opcode, payload) as they come."""
        while True:
            while len(self.pending) >= 8:
                obj, word = struct.unpack_from("=II", self.pending)
                size = word >> 16
                if len(self.pending) < size:
                    break
                payload = self.pending[8:size]
                self.pending = self.pending[size:]
                yield obj, word & 0xFFFF, payload
            chunk = self.sock.recv(65536)
            if not chunk:
                raise SystemExit("kwin closed the connection")
            self.pending += chunk

    def roundtrip(self, on_event=None):
        """Sends wl_display.sync and handles the events until its callback is done."""
        callback = self.new_id()
        self.send(DISPLAY_ID, 0, struct.pack("=I", callback))
        for obj, opcode, payload in self.events():
            if obj == DISPLAY_ID and opcode == 0:
                _, code = struct.unpack_from("=II", payload)
                raise SystemExit(f"Wayland error {code}: {string_at(payload, 8)[0]}")
            if obj == callback and opcode == 0:
                return
            if on_event:
                on_event(obj, opcode, payload)


def string_arg(text):
    data = text.encode() + b"\0"
    return struct.pack("=I", len(data)) + data + b"\0" * (-len(data) % 4)


def string_at(payload, offset):
    (length,) = struct.unpack_from("=I", payload, offset)
    text = payload[offset + 4 : offset + 4 + length - 1].decode()
    return text, offset + 4 + length + (-length % 4)


def main():
    if len(sys.argv) < 3 or sys.argv[1] != "key":
        raise SystemExit(__doc__)
    codes = [int(code) for code in sys.argv[2:]]
    path = os.environ["WAYLAND_DISPLAY"]
    if not path.startswith("/"):
        path = os.path.join(os.environ["XDG_RUNTIME_DIR"], path)
    wl = Connection(path)
    registry = wl.new_id()
    wl.send(DISPLAY_ID, 1, struct.pack("=I", registry))
    found = {}

    def on_global(obj, opcode, payload):
        if obj == registry and opcode == 0:
            (name,) = struct.unpack_from("=I", payload)
            interface, offset = string_at(payload, 4)
            (version,) = struct.unpack_from("=I", payload, offset)
            found[interface] = (name, version)

    wl.roundtrip(on_global)
    if FAKE_INPUT not in found or found[FAKE_INPUT][1] < 4:
        raise SystemExit(f"kwin offers no {FAKE_INPUT} version 4 (KWIN_WAYLAND_NO_PERMISSION_CHECKS=1?)")
    fake = wl.new_id()
    name = found[FAKE_INPUT][0]
    wl.send(registry, 0, struct.pack("=I", name) + string_arg(FAKE_INPUT) + struct.pack("=II", 4, fake))
    wl.send(fake, 0, string_arg("Zovudaz tests") + string_arg("the keys of an end-to-end test"))
    for code in codes:
        wl.send(fake, 10, struct.pack("=II", code, 1))
        wl.send(fake, 10, struct.pack("=II", code, 0))
    wl.roundtrip()


if __name__ == "__main__":
    main()
