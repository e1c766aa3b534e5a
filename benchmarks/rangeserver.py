#!/usr/bin/env python3
"""A plain HTTP file server on 127.0.0.1 for the download benchmark: serves
one folder with Content-Length and "Range: bytes=N-" / "bytes=N-M" answers
(206 with Content-Range), the body sent by sendfile so the server is never
the slow side; "?rate=<bytes per second>" sends the body slowly instead, a
piece every 50 ms, as a rate-limited link, and "?pause=<bytes>&pausems=<ms>"
sends nothing for that long once that much of the body is sent. Runs
natively, so no client is favoured.
    rangeserver.py <folder> <port file>
Writes the port it listens on to <port file>; GET /__quit stops it."""
import http.server
import os
import re
import sys
import threading
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path == "/__quit":
            self.send_response(200)
            self.send_header("Content-Length", "0")
            self.end_headers()
            threading.Thread(target=self.server.shutdown).start()
            return
        path = os.path.join(self.server.root, os.path.basename(self.path.split("?")[0]))
        if not os.path.isfile(path):
            self.send_error(404)
            return
        size = os.path.getsize(path)
        first, last, status = 0, size - 1, 200
        match = re.fullmatch(r"bytes=(\d+)-(\d*)", self.headers.get("Range", ""))
        if match:
            first = int(match.group(1))
            if match.group(2):
                last = min(int(match.group(2)), size - 1)
            if first >= size:
                self.send_response(416)
                self.send_header("Content-Range", f"bytes */{size}")
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            status = 206
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(last - first + 1))
        if status == 206:
            self.send_header("Content-Range", f"bytes {first}-{last}/{size}")
        self.end_headers()
        rate = re.search(r"[?&]rate=(\d+)", self.path)
        pause = re.search(r"[?&]pause=(\d+)", self.path)
        pause_at = int(pause.group(1)) if pause else -1
        pause_ms = re.search(r"[?&]pausems=(\d+)", self.path)
        pause_s = int(pause_ms.group(1)) / 1000 if pause_ms else 0
        with open(path, "rb") as body:
            if not rate:
                length = last - first + 1
                if 0 <= pause_at < length:
                    self.connection.sendfile(body, first, pause_at)
                    time.sleep(pause_s)
                    self.connection.sendfile(body, first + pause_at, length - pause_at)
                else:
                    self.connection.sendfile(body, first, length)
                return
            body.seek(first)
            left, piece, due = last - first + 1, max(1, int(rate.group(1)) // 20), time.monotonic()
            sent = 0
            while left > 0:
                if sent == pause_at:
                    time.sleep(pause_s)
                    due += pause_s
                data = body.read(min(piece, left) if sent >= pause_at else min(piece, left, pause_at - sent))
                try:
                    self.wfile.write(data)
                    self.wfile.flush()
                except ConnectionError:
                    return   # the client paused
                left -= len(data)
                sent += len(data)
                due += 0.05
                time.sleep(max(0.0, due - time.monotonic()))


def main():
    root, port_file = sys.argv[1], sys.argv[2]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.root = root
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(port_file + ".tmp", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
