"""More reads of a page held open by a headless browser, through the DevTools connection of
devtools_read.py (Python's standard library only).

Usage (TVX_PAGE_SIZE=WIDTHxHEIGHT: every read is made with the page shown at that size, a
phone's below 800 wide; a window of headless Chromium is no narrower than 500):
  python3 devtools_page.py USER_DATA_DIR eval EXPRESSION
      prints the value of EXPRESSION once.
  python3 devtools_page.py USER_DATA_DIR samples SECONDS EXPRESSION TEXT
      evaluates EXPRESSION every 20 ms and prints each value that differs from the one before,
      until a value holds TEXT (exit 0) or SECONDS have passed (exit 1).
  python3 devtools_page.py USER_DATA_DIR screenshot WIDTH HEIGHT FILE
      shows the page at WIDTH x HEIGHT CSS pixels (a phone's, touch and all, below 800 wide)
      and writes a PNG of it to FILE.
"""
import base64
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from devtools_read import WebSocket, devtools_port, page_socket_path  # noqa: E402


class Page:
    def __init__(self, folder, seconds=20.0):
        deadline = time.time() + seconds
        port = devtools_port(folder, deadline)
        self.ws = WebSocket(port, page_socket_path(port, deadline))
        self.ident = 0
        size = os.environ.get("TVX_PAGE_SIZE")
        if size:
            width, height = (int(n) for n in size.split("x"))
            self.show_at(width, height)

    def show_at(self, width, height):
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1,
                   "mobile": width < 800})

    def call(self, method, params):
        self.ident += 1
        self.ws.send(json.dumps({"id": self.ident, "method": method, "params": params}))
        while True:
            reply = json.loads(self.ws.receive())
            if reply.get("id") == self.ident:
                if "error" in reply:
                    raise SystemExit("%s: %s" % (method, reply["error"]))
                return reply.get("result", {})

    def value(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                                "returnByValue": True})
        return result.get("result", {}).get("value")


def main():
    folder, command = sys.argv[1], sys.argv[2]
    page = Page(folder)
    if command == "eval":
        print(page.value(sys.argv[3]))
        return 0
    if command == "samples":
        seconds, expression, wanted = float(sys.argv[3]), sys.argv[4], sys.argv[5]
        deadline, last = time.time() + seconds, None
        while time.time() < deadline:
            value = str(page.value(expression))
            if value != last:
                print(value, flush=True)
                last = value
            if wanted in value:
                return 0
            time.sleep(0.02)
        print("no value held %r" % wanted, flush=True)
        return 1
    if command == "screenshot":
        width, height, path = int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
        page.show_at(width, height)
        time.sleep(0.5)  # a layout and a tick of the page's clock
        shot = page.call("Page.captureScreenshot", {"format": "png"})
        with open(path, "wb") as f:
            f.write(base64.b64decode(shot["data"]))
        return 0
    raise SystemExit("unknown command " + command)


if __name__ == "__main__":
    sys.exit(main())
