"""Another local user squatting a loopback port, for the peer-check tests.

Run as that user: squatter.py PORT FAMILIES, FAMILIES being "4", "6" or "46". It listens on
127.0.0.1:PORT and/or [::1]:PORT, prints "ready" once it does, then prints every byte that any
connection sends as one line "data <hex>" and answers each request head with 200 and an engine
envelope, as a squatter that pretends to be the engine would. When its standard input closes it
reads what is still waiting on its sockets and ends, so it never outlives the test and reports
everything that was sent to it before.

The test passes this text to "python3 -c": the user it runs as need not read the source tree.
"""

import selectors
import socket
import sys

ANSWER = b'{"code":200,"msg":"ok","data":[]}'
REPLY = b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: %d\r\n\r\n%s" % (
    len(ANSWER),
    ANSWER,
)


def listen(family, address, port):
    s = socket.socket(family, socket.SOCK_STREAM)
    # The engine that held the port may have left connections in TIME_WAIT.
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if family == socket.AF_INET6:
        s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
    s.bind((address, port))
    s.listen(16)
    s.setblocking(False)
    return s


def main():
    port = int(sys.argv[1])
    families = sys.argv[2]
    sel = selectors.DefaultSelector()
    if "4" in families:
        sel.register(listen(socket.AF_INET, "127.0.0.1", port), selectors.EVENT_READ, "listener")
    if "6" in families:
        sel.register(listen(socket.AF_INET6, "::1", port), selectors.EVENT_READ, "listener")
    sel.register(sys.stdin, selectors.EVENT_READ, "stdin")
    print("ready", flush=True)
    pending = {}
    closing = False
    while True:
        events = sel.select(timeout=0 if closing else 30)
        if closing and not events:
            return
        for key, _ in events:
            if key.data == "stdin":
                if not sys.stdin.buffer.read1(4096):
                    sel.unregister(sys.stdin)
                    closing = True
            elif key.data == "listener":
                conn, _ = key.fileobj.accept()
                conn.setblocking(False)
                pending[conn] = b""
                sel.register(conn, selectors.EVENT_READ, "connection")
            else:
                conn = key.fileobj
                data = conn.recv(65536)
                if not data:
                    sel.unregister(conn)
                    conn.close()
                    pending.pop(conn, None)
                    continue
                print("data " + data.hex(), flush=True)
                pending[conn] += data
                if b"\r\n\r\n" in pending[conn]:
                    pending[conn] = b""
                    conn.sendall(REPLY)


if __name__ == "__main__":
    main()
