#!/usr/bin/env python3
"""A static HTTP server for bench/entry_cost.sh.

    entry_server.py ROOT HOST:PORT LOG

Serves the files under ROOT like the sample site server (a folder is answered
with its index.html, "{{HOST}}" in item lists becomes HOST:PORT), over
persistent HTTP/1.1 connections, each answer's headers and body in one write
with Nagle's algorithm off, so that the server adds no delay of its own. Every
request is logged to LOG as "MONOTONIC_NS PATH", written at once. Prints
"entry_server: serving" once it listens.
"""
import mimetypes
import os
import socket
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import unquote, urlsplit


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: entry_server.py ROOT HOST:PORT LOG")
    root = os.path.realpath(sys.argv[1])
    host, _, port = sys.argv[2].rpartition(":")
    log = open(sys.argv[3], "a", buffering=1)

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def setup(self):
            super().setup()
            self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

        def log_message(self, *args):
            pass

        def answer(self, status, body=b"", ctype="text/plain", extra=()):
            head = [f"HTTP/1.1 {status} {self.responses.get(status, ('',))[0]}",
                    f"Content-Type: {ctype}", f"Content-Length: {len(body)}", "Cache-Control: no-cache"]
            head += [f"{k}: {v}" for k, v in extra]
            self.wfile.write(("\r\n".join(head) + "\r\n\r\n").encode() + body)

        def do_GET(self):
            path = unquote(urlsplit(self.path).path)
            log.write(f"{time.monotonic_ns()} {path}\n")
            file = os.path.realpath(os.path.join(root, path.lstrip("/")))
            if file != root and not file.startswith(root + os.sep):
                return self.answer(403)
            if os.path.isdir(file):
                if not path.endswith("/"):
                    return self.answer(301, extra=[("Location", path + "/")])
                file = os.path.join(file, "index.html")
            if not os.path.isfile(file):
                return self.answer(404)
            with open(file, "rb") as f:
                body = f.read()
            if file.endswith(".txt") and "/preload_morvane/" in file:
                body = body.replace(b"{{HOST}}", f"{host}:{port}".encode())
            ctype = mimetypes.guess_type(file)[0] or "application/octet-stream"
            if ctype.startswith("text/"):
                ctype += "; charset=utf-8"
            self.answer(200, body, ctype)

    server = ThreadingHTTPServer((host, int(port)), Handler)
    print("entry_server: serving", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
