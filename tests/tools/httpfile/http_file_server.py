#!/usr/bin/env python3
"""A small web server for the tests of the decoder's HTTP file source (Python standard library only).

It listens on a free loopback port and prints "PORT <n>". Every request is appended to the log file:
a line "<method> <path>", a line "H <name>: <value>" for each header, "B <body in hex>" and ".". "<dir>/qlstime.php" answers the server time as
{"__servertime":"<time>"}; any other path serves the file of the root folder named by its last
component, the way its first component asks:

  /notime/...   (time request only) 404, so no time is known
  /stall/F      announces all of F, sends --stall-after bytes, then sends nothing for --stall-for s
  /lie/F        announces 1000 bytes more than F has and closes after F
  /over/F       announces 100 bytes less than F has and sends all of it
  /redirect/F   302 Found to /F
  /error/F      404 with an application/octet-stream body of 100 bytes
  /tiny/F       a download of 11 bytes
  /html/F       F as text/html
  otherwise     F as application/octet-stream
"""

import argparse
import http.server
import os
import socketserver
import sys
import threading
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self, body):
        lines = ["%s %s" % (self.command, self.path)]
        lines += ["H %s: %s" % (k, v) for k, v in self.headers.items()]
        lines += ["B " + body.hex(), "."]
        with self.server.log_lock, open(self.server.log_path, "a") as log:
            log.write("\n".join(lines) + "\n")

    def reply(self, status, kind, body, length=None):
        self.send_response(status)
        if kind:
            self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body) if length is None else length))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()
        self.close_connection = True

    def do_GET(self):
        self.record(b"")
        self.answer()

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        self.record(self.rfile.read(length))
        self.answer()

    def answer(self):
        path = self.path
        if path.endswith("/qlstime.php"):
            if path.startswith("/notime"):
                self.reply(404, "text/html", b"<html>no time</html>")
            else:
                body = ('{"__servertime":"%d"}' % self.server.time).encode()
                self.reply(200, "text/html", body)
            return
        parts = [p for p in path.split("/") if p]
        mode = parts[0] if len(parts) > 1 else ""
        name = parts[-1] if parts else ""
        try:
            with open(os.path.join(self.server.root, os.path.basename(name)), "rb") as f:
                data = f.read()
        except OSError:
            self.reply(404, "text/html", b"<html>not found</html>")
            return
        octet = "application/octet-stream"
        if mode == "stall":
            self.send_response(200)
            self.send_header("Content-Type", octet)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data[: self.server.stall_after])
            self.wfile.flush()
            time.sleep(self.server.stall_for)
            self.wfile.write(data[self.server.stall_after :])
            self.close_connection = True
        elif mode == "lie":
            self.reply(200, octet, data, len(data) + 1000)
        elif mode == "over":
            self.reply(200, octet, data, len(data) - 100)
        elif mode == "redirect":
            self.send_response(302)
            self.send_header("Location", "/" + name)
            self.send_header("Content-Length", "0")
            self.end_headers()
            self.close_connection = True
        elif mode == "error":
            self.reply(404, octet, bytes(100))
        elif mode == "tiny":
            self.reply(200, octet, data[:11])
        elif mode == "html":
            self.reply(200, "text/html", data)
        else:
            self.reply(200, octet, data)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--log", required=True)
    p.add_argument("--time", type=int, default=1700000000)
    p.add_argument("--stall-after", type=int, default=4096)
    p.add_argument("--stall-for", type=float, default=60)
    a = p.parse_args()
    server = Server(("127.0.0.1", 0), Handler)
    server.root = a.root
    server.log_path = a.log
    server.log_lock = threading.Lock()
    server.time = a.time
    server.stall_after = a.stall_after
    server.stall_for = a.stall_for
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
