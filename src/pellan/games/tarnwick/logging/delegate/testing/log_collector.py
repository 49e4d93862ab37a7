#!/usr/bin/env python3
"""Runs a command next to a local log collector on 127.0.0.1:<port> over HTTPS.

The collector answers POSTs to /log. It stores each request in the
"requests" directory of the collector directory, as <n>.headers (the header
lines as received) and <n>.body (the body bytes), written before it answers,
and answers with the next line of the "responses" file of that directory,
which it consumes: "<status> [<wait-ms>]". The reply body is a LogResponse
whose next_request_wait_millis is <wait-ms> (0 when absent); with no line
left it answers "200 0". Other paths get 404.

Its certificate is signed by a throw-away CA (ca.der in the collector
directory), made with the certificate helper of the network tests. The
command runs with LOG_COLLECTOR_DIR naming the collector directory and
TALLYHOST_WINEPREFIX naming a fresh Wine prefix. Exits with the command's
status.

  log_collector.py <port> <command> [args...]
"""

import http.server
import os
import socket
import ssl
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "..", "..", "..", "ferrun", "net", "windows", "testdata"))
import https_collector  # noqa: E402


def encode_varint(value):
    value &= (1 << 64) - 1
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def log_response(wait_ms):
    # Field 1, varint: next_request_wait_millis.
    return b"\x08" + encode_varint(wait_ms)


class Collector:
    def __init__(self, directory):
        self.directory = directory
        self.requests = os.path.join(directory, "requests")
        os.makedirs(self.requests)
        self.lock = threading.Lock()
        self.count = 0

    def next_response(self):
        path = os.path.join(self.directory, "responses")
        try:
            with open(path) as script:
                lines = [line.split() for line in script if line.strip()]
        except FileNotFoundError:
            lines = []
        if not lines:
            return 200, 0
        with open(path, "w") as script:
            script.writelines(" ".join(line) + "\n" for line in lines[1:])
        status = int(lines[0][0])
        wait_ms = int(lines[0][1]) if len(lines[0]) > 1 else 0
        return status, wait_ms

    def record(self, header_text, body):
        with self.lock:
            self.count += 1
            stem = os.path.join(self.requests, str(self.count))
            for suffix, data in ((".headers", header_text.encode()), (".body", body)):
                with open(stem + suffix + ".tmp", "wb") as out:
                    out.write(data)
                os.replace(stem + suffix + ".tmp", stem + suffix)
            return self.next_response()


def make_handler(collector):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def setup(self):
            super().setup()
            # Header and body go out as separate writes: without this the
            # client's delayed acknowledgement stalls every reply.
            self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length)
            if self.path.split("?")[0] != "/log":
                self.answer(404, b"")
                return
            status, wait_ms = collector.record(str(self.headers), body)
            self.answer(status, log_response(wait_ms))

        def answer(self, status, body):
            self.send_response(status)
            self.send_header("Content-Type", "application/x-protobuf")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    return Handler


def main():
    port = int(sys.argv[1])
    with tempfile.TemporaryDirectory() as directory:
        https_collector.make_certificates(directory)
        server = http.server.ThreadingHTTPServer(("127.0.0.1", port),
                                                 make_handler(Collector(directory)))
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(directory, "trusted.pem"),
                                os.path.join(directory, "trusted.key"))
        server.socket = context.wrap_socket(server.socket, server_side=True)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        prefix = os.path.join(directory, "wine-prefix")
        env = dict(os.environ, LOG_COLLECTOR_DIR=directory, TALLYHOST_WINEPREFIX=prefix)
        status = subprocess.run(sys.argv[2:], env=env).returncode
        subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=prefix),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        server.shutdown()
        return status


if __name__ == "__main__":
    sys.exit(main())
