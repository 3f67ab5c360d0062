# SPDX-License-Identifier: Apache-2.0
"""A stand-in for a PostgreSQL server older than a loan book needs.

    python3 tests/postgres/old_server.py FOLDER PORT VERSION

Listens on the Unix socket FOLDER/.s.PGSQL.PORT and answers each client's
start-up as a server of VERSION (for example "12.22") would once it lets the
client in: authentication done, its parameters, its key, ready for a query.
Whatever comes after that ends the connection. It makes the socket, then
prints "ready" and serves until it is stopped.
"""

import os
import socket
import struct
import sys


def message(kind, body):
    """One message of the protocol: its kind, its length, its body."""
    return kind + struct.pack("!i", len(body) + 4) + body


def parameter(name, value):
    return message(b"S", name.encode() + b"\0" + value.encode() + b"\0")


def serve(client, version):
    # The start-up message: its length first, then the rest of it.
    head = client.recv(4)
    if len(head) < 4:
        return
    (length,) = struct.unpack("!i", head)
    left = length - 4
    while left > 0:
        chunk = client.recv(left)
        if not chunk:
            return
        left -= len(chunk)
    client.sendall(
        message(b"R", struct.pack("!i", 0))
        + parameter("server_version", version)
        + parameter("server_encoding", "UTF8")
        + parameter("client_encoding", "UTF8")
        + parameter("standard_conforming_strings", "on")
        + message(b"K", struct.pack("!ii", os.getpid(), 1))
        + message(b"Z", b"I")
    )
    client.recv(1024)


def main():
    folder, port, version = sys.argv[1], sys.argv[2], sys.argv[3]
    path = os.path.join(folder, ".s.PGSQL." + port)
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    server.listen(4)
    print("ready", flush=True)
    while True:
        client, _ = server.accept()
        with client:
            serve(client, version)


if __name__ == "__main__":
    main()
