"""A small HTTPS server for the update component's tests.

Usage: https_test_server.py CERT KEY ROUTES LOG
Listens on 127.0.0.1 on a free port and prints the port on its first output line.
ROUTES is a JSON file read again on every request: an object from request target
(path and query, as sent) to {"status": int, "body": text, "headers": {name: value},
"truncate": bool, "endless": bool}; a target without a route is answered 404. With
"truncate" the response announces more body than it sends and the connection is
closed. With "endless" it announces a terabyte, sends the body over and over (64 MiB
at most, enough to tell a client that reads it without filling the machine) and
keeps the connection open until the client goes away. LOG gets one JSON line per request: {"method", "target",
"headers": [[name, value], ...]}.
"""

import http.server
import json
import ssl
import sys
import threading

cert, key, routes_path, log_path = sys.argv[1:5]
log_lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with log_lock, open(log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps({"method": "GET", "target": self.path,
                                  "headers": [[k, v] for k, v in self.headers.items()]}) + "\n")
        try:
            with open(routes_path, encoding="utf-8") as f:
                routes = json.load(f)
        except FileNotFoundError:
            routes = {}
        route = routes.get(self.path, {"status": 404, "body": ""})
        body = route.get("body", "").encode("utf-8")
        self.send_response(route["status"])
        for name, value in route.get("headers", {}).items():
            self.send_header(name, value)
        endless = route.get("endless", False)
        if route["status"] != 204:
            announced = 1 << 40 if endless else len(body) + (1000 if route.get("truncate") else 0)
            self.send_header("Content-Length", str(announced))
        self.end_headers()
        if endless:
            block = (body or b"x") * (65536 // max(len(body), 1))
            try:
                for _ in range((64 << 20) // len(block)):
                    self.wfile.write(block)
                self.wfile.flush()
                self.rfile.read()
            except OSError:
                pass
            self.close_connection = True
            return
        if route["status"] != 204:
            self.wfile.write(body)
        if route.get("truncate"):
            self.wfile.flush()
            self.close_connection = True


context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
