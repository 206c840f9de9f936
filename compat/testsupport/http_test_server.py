#!/usr/bin/env python3
"""A small HTTP(S) server for tests that must not reach the internet.

    http_test_server.py --routes ROUTES.json --log REQUESTS.jsonl [--cert C --key K]

Listens on 127.0.0.1 at a free port, prints "port <n>" once it is ready and
serves until it is ended. ROUTES.json is read again for every request, so a
test changes what is served by rewriting it:

    {"/path": {"status": 200, "headers": {"Last-Modified": "..."},
               "body": "text" | "bodyFile": "/absolute/file"}}

A path without a route answers 404. Every request is appended to the log as
one JSON line: {"method", "path", "headers": {lower-case name: value}}.
"""
import argparse
import http.server
import json
import socketserver
import ssl
import sys
import threading


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--routes", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    log_lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *unused):
            pass

        def answer(self, with_body):
            path = self.path.split("?", 1)[0]
            with log_lock, open(args.log, "a", encoding="utf-8") as log:
                log.write(json.dumps({"method": self.command, "path": self.path,
                                      "headers": {k.lower(): v for k, v in self.headers.items()}}) + "\n")
            try:
                with open(args.routes, encoding="utf-8") as f:
                    routes = json.load(f)
            except (OSError, ValueError):
                routes = {}
            route = routes.get(path)
            if route is None:
                status, headers, body = 404, {}, b"not found"
            else:
                status = int(route.get("status", 200))
                headers = route.get("headers", {})
                if "bodyFile" in route:
                    with open(route["bodyFile"], "rb") as f:
                        body = f.read()
                else:
                    body = route.get("body", "").encode("utf-8")
            length = int(self.headers.get("Content-Length") or 0)
            if length:
                self.rfile.read(length)
            self.send_response(status)
            for name, value in headers.items():
                self.send_header(name, value)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if with_body:
                self.wfile.write(body)

        def do_GET(self):
            self.answer(True)

        def do_POST(self):
            self.answer(True)

        def do_HEAD(self):
            self.answer(False)

    class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
        daemon_threads = True

    server = Server(("127.0.0.1", 0), Handler)
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("port", server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
