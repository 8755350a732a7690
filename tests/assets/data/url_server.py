#!/usr/bin/python3
"""HTTP test peer for URL requests: serves fixed answers on 127.0.0.1.

Usage: url_server.py [certfile keyfile]  (with a certificate it speaks HTTPS)
/files/<manifest line> serves the file named by the line's first field from
the folder KELM_FILES_DIR (404 when absent), held back while a file of that
name with ".hold" added exists.
Prints the port on its first line, then serves until stdin closes."""
import http.server
import os
import socketserver
import urllib.parse
import ssl
import sys
import threading
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True  # headers and body go out at once on kept-alive connections

    def log_message(self, *args):
        pass

    def send_body(self, code, body, extra=()):
        self.send_response(code)
        self.send_header("Content-Length", str(len(body)))
        for k, v in extra:
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        p = self.path
        if p.startswith("/ok"):
            self.send_body(200, b"hello body")
        elif p == "/lua":
            self.send_body(200, b"os.exit(3) -- ]] \"quoted\"\n")
        elif p == "/missing":
            self.send_body(404, b"not here")
        elif p == "/short":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.wfile.flush()
            self.close_connection = True
        elif p == "/slow":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            try:
                for _ in range(1000):
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    time.sleep(1)
            except OSError:
                pass
            self.close_connection = True
        elif p == "/redirect":
            self.send_body(302, b"", [("Location", "/ok")])
        elif p == "/tofile":
            self.send_body(302, b"", [("Location", "file:///etc/hostname")])
        elif p == "/loop":
            self.send_body(302, b"", [("Location", "/loop")])
        elif p.startswith("/files/"):
            name = urllib.parse.unquote(p[len("/files/"):]).split(",")[0]
            path = os.path.join(os.environ.get("KELM_FILES_DIR", "/nonexistent"), name)
            # "<name>.hold" holds the answer back until the test removes it;
            # "<name>.asked" tells the test that the request has arrived
            if os.path.isfile(path + ".hold"):
                open(path + ".asked", "w").close()
                while os.path.isfile(path + ".hold"):
                    time.sleep(0.01)
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    self.send_body(200, f.read())
            else:
                self.send_body(404, b"")
        elif p.startswith("/size/"):
            self.send_body(200, b"y" * int(p[6:]))
        else:
            self.send_body(404, b"")

    def do_POST(self):
        n = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(n)
        self.send_body(200, b"posted:" + body)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    srv = Server(("127.0.0.1", 0), Handler)
    if len(sys.argv) >= 3:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(sys.argv[1], sys.argv[2])
        srv.socket = ctx.wrap_socket(srv.socket, server_side=True)
    print(srv.server_address[1], flush=True)
    threading.Thread(target=srv.serve_forever, daemon=True).start()
    sys.stdin.read()  # the test closes our stdin to stop us
    srv.shutdown()


if __name__ == "__main__":
    main()
