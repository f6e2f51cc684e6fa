#!/usr/bin/env python3
"""A display server that takes every connection and never answers.

Usage: silent_server.py WHERE LOG
WHERE is a Unix socket path, or @NAME for the abstract namespace (where libxcb looks first for
an X display). A line "accepted" goes to LOG for each connection taken; LOG is created once the
socket listens. The connections are held open until the process is stopped.
"""
import socket
import sys

where, log = sys.argv[1], sys.argv[2]
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind("\0" + where[1:] if where.startswith("@") else where)
server.listen(8)
open(log, "a").close()
held = []
while True:
    connection, _ = server.accept()
    held.append(connection)
    with open(log, "a") as out:
        out.write("accepted\n")
