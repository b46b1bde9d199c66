"""Reads a page held open by a headless browser through its DevTools protocol, with
Python's standard library only: evaluates document.body.innerText until it holds a text.

Usage: python3 devtools_read.py USER_DATA_DIR TEXT [SECONDS [EXPRESSION]]
Waits for the browser's DevToolsActivePort file in USER_DATA_DIR, connects to the first page
on 127.0.0.1, prints "ready" once connected, then evaluates the text every 20 ms until TEXT
shows; prints the wall-clock time at which it showed (seconds since the epoch) and exits 0,
or prints the last text read and exits 1 when SECONDS (default 20) have passed. With
EXPRESSION, that is evaluated instead (a promise is awaited) and its value read as the text.
"""
import base64
import json
import os
import socket
import struct
import sys
import time
import urllib.request


def devtools_port(folder, deadline):
    path = os.path.join(folder, "DevToolsActivePort")
    while time.time() < deadline:
        try:
            with open(path) as f:
                return int(f.readline())
        except (OSError, ValueError):
            time.sleep(0.05)
    raise SystemExit("no DevToolsActivePort in " + folder)


def page_socket_path(port, deadline):
    while time.time() < deadline:
        try:
            with urllib.request.urlopen("http://127.0.0.1:%d/json/list" % port, timeout=2) as r:
                for target in json.load(r):
                    if target.get("type") == "page" and target.get("webSocketDebuggerUrl"):
                        return target["webSocketDebuggerUrl"].split(str(port), 1)[1]
        except OSError:
            pass
        time.sleep(0.05)
    raise SystemExit("the browser shows no page")


class WebSocket:
    """A client of RFC 6455: text frames out (masked), frames in, nothing else."""

    def __init__(self, port, path):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall(("GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\n"
                           "Connection: Upgrade\r\nSec-WebSocket-Key: %s\r\n"
                           "Sec-WebSocket-Version: 13\r\n\r\n" % (path, port, key)).encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise SystemExit("the browser closed the DevTools connection")
            head += chunk
        if b" 101 " not in head.split(b"\r\n", 1)[0]:
            raise SystemExit("no websocket: " + head.decode(errors="replace"))
        self.buffer = head.split(b"\r\n\r\n", 1)[1]

    def send(self, text):
        data = text.encode()
        mask = os.urandom(4)
        n = len(data)
        if n < 126:
            header = struct.pack("!BB", 0x81, 0x80 | n)
        elif n < 65536:
            header = struct.pack("!BBH", 0x81, 0x80 | 126, n)
        else:
            header = struct.pack("!BBQ", 0x81, 0x80 | 127, n)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(data))
        self.sock.sendall(header + mask + masked)

    def _take(self, n):
        while len(self.buffer) < n:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise SystemExit("the browser closed the DevTools connection")
            self.buffer += chunk
        out, self.buffer = self.buffer[:n], self.buffer[n:]
        return out

    def receive(self):
        message = b""
        while True:
            first, second = self._take(2)
            n = second & 0x7F
            if n == 126:
                n = struct.unpack("!H", self._take(2))[0]
            elif n == 127:
                n = struct.unpack("!Q", self._take(8))[0]
            payload = self._take(n)
            message += payload
            if first & 0x80:
                return message.decode(errors="replace")


def main():
    folder, wanted = sys.argv[1], sys.argv[2]
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 20.0
    expression = sys.argv[4] if len(sys.argv) > 4 else "document.body.innerText"
    deadline = time.time() + seconds
    port = devtools_port(folder, deadline)
    ws = WebSocket(port, page_socket_path(port, deadline))
    print("ready", flush=True)
    text, ident = "", 0
    while time.time() < deadline:
        ident += 1
        ws.send(json.dumps({"id": ident, "method": "Runtime.evaluate",
                            "params": {"expression": expression, "awaitPromise": True,
                                       "returnByValue": True}}))
        while True:
            reply = json.loads(ws.receive())
            if reply.get("id") == ident:
                break
        text = reply.get("result", {}).get("result", {}).get("value") or ""
        if wanted in text:
            print("%.3f" % time.time(), flush=True)
            return 0
        time.sleep(0.02)
    print("the page did not show %r; it read:\n%s" % (wanted, text), flush=True)
    return 1


if __name__ == "__main__":
    sys.exit(main())
