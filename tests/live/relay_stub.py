"""A relay's copy of the live feed, as nginx's channels serve it to a page that joins late: the
session copied 20 seconds ago (Last-Modified), then on the event stream an update kept since,
made 15 seconds ago with the reading it had then. Python's standard library only.

Usage: python3 relay_stub.py PAGE_DIR LIVE_JSON
LIVE_JSON is a laptop's /api/live answer; its session is served as being timed, its clock
running and 10 minutes after the green flag when it was copied. Prints the port once it listens
on 127.0.0.1, then serves until killed.
"""
import email.utils
import http.server
import json
import os
import sys
import time

page_dir, live_path = sys.argv[1], sys.argv[2]
with open(live_path) as f:
    live = json.load(f)
session = live["session"]
session["state"] = "timing"
session["clock"]["running"] = True
copied_at = session["clock"]["greenFlag"] + 60000  # hundredths: 10:00 after the flag
live["now"] = copied_at
update = {"event": live["event"] + 1, "session": session["id"], "now": copied_at + 500,
          "status": {"clock": session["clock"]}, "karts": []}
started = time.time()
types = {".html": "text/html", ".js": "text/javascript", ".css": "text/css"}


class Relay(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send(self, status, body, kind, headers=()):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path = self.path.split("?")[0]
        if path == "/api/live":
            made = email.utils.formatdate(time.time() - 20, usegmt=True)
            self.send(200, json.dumps(live).encode(), "application/json",
                      [("Last-Modified", made)])
        elif path == "/api/sessions":
            self.send(200, b'{"sessions":[]}', "application/json")
        elif path == "/api/live/events":
            self.send_response(200)
            self.send_header("Content-Type", "text/event-stream")
            self.end_headers()
            self.wfile.write(("id: 9\nevent: update\ndata: " + json.dumps(update) + "\n\n").encode())
            self.wfile.flush()
            while time.time() < started + 120:
                time.sleep(1)
                self.wfile.write(b":\n\n")
                self.wfile.flush()
        else:
            name = "index.html" if path == "/" else os.path.basename(path)
            try:
                with open(os.path.join(page_dir, name), "rb") as f:
                    body = f.read()
            except OSError:
                self.send(404, b"", "text/plain")
                return
            self.send(200, body, types.get(os.path.splitext(name)[1], "application/octet-stream"))


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Relay)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
