#!/usr/bin/env python3
"""Runs a command next to a local log collector on 127.0.0.1:<port> over HTTPS.

The collector answers POSTs to /log. It stores each request in the
"requests" directory of the collector directory, as <n>.headers (the header
lines as received), <n>.body (the body bytes) and <n>.reply (the script line
it answers with), written before it answers, and answers with the next line
of the "responses" file of that directory, which it consumes. With no line
left it answers "200 0". Other paths get 404. A line is one of:

  <status> [<wait-ms>]       that status with a LogResponse body whose
                             next_request_wait_millis is <wait-ms> (0 when
                             absent)
  redirect <status> <where>  that status with a Location: "http-trap" (plain
                             HTTP on this host), "host-trap" (plain HTTP on
                             127.0.0.2) or "other-name" (this collector as
                             https://localhost)
  hang                       no answer at all
  trickle                    the status line, one byte every 20 seconds
  huge-length                headers announcing 2 GiB, then nothing
  huge-body                  200 with a body that does not end (until 64 MiB)
  reset                      part of a status line, then a connection reset

Misbehaving replies hold the connection for at most 45 seconds. The traps
answer 200 and store each request they get in the "trap" directory as
<n>.headers.

Its certificate is signed by a throw-away CA (ca.der in the collector
directory), made with the certificate helper of the network tests. The
command runs with LOG_COLLECTOR_DIR naming the collector directory and
TALLYHOST_WINEPREFIX naming a fresh Wine prefix. Exits with the command's
status.

Replies are LogResponse messages of the envelope schema, which the collector
compiles at start with protoc (PROTOC, else protoc on the PATH) for the
python3-protobuf runtime.

  log_collector.py <port> <command> [args...]
"""

import http.server
import os
import shutil
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "..", "..", "..", "ferrun", "net", "windows", "testdata"))
import https_collector  # noqa: E402

from google.protobuf import descriptor_pb2, descriptor_pool, message_factory  # noqa: E402

SRC = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "..", "..")


def envelope_message(name):
    """The class of message `name` of the envelope schema, compiled with protoc."""
    protoc = os.environ.get("PROTOC") or shutil.which("protoc")
    with tempfile.TemporaryDirectory() as out:
        descriptors = os.path.join(out, "envelope.pb")
        subprocess.run([protoc, "--include_imports", "--descriptor_set_out=" + descriptors,
                        "-I" + os.path.join(SRC, "schemas", "annotations"), "-I" + SRC,
                        "-I/usr/include",
                        "wireless/kestrine/pellan/pellanlog/proto/clientanalytics.proto"],
                       check=True)
        with open(descriptors, "rb") as data:
            files = descriptor_pb2.FileDescriptorSet.FromString(data.read())
    pool = descriptor_pool.DescriptorPool()
    for file in files.file:
        pool.Add(file)
    return message_factory.MessageFactory(pool).GetPrototype(pool.FindMessageTypeByName(name))


LogResponse = envelope_message("wireless_kestrine_pellan_pellanlog.LogResponse")


def log_response(wait_ms):
    return LogResponse(next_request_wait_millis=wait_ms).SerializeToString()


HOLD_SECONDS = 45


def write_file(path, data):
    with open(path + ".tmp", "wb") as out:
        out.write(data)
    os.replace(path + ".tmp", path)


class Collector:
    def __init__(self, directory, port):
        self.directory = directory
        self.port = port
        self.requests = os.path.join(directory, "requests")
        os.makedirs(self.requests)
        self.lock = threading.Lock()
        self.count = 0
        self.locations = {"other-name": "https://localhost:%d/log?hasfast=true" % port}

    def next_response(self):
        path = os.path.join(self.directory, "responses")
        try:
            with open(path) as script:
                lines = [line.split() for line in script if line.strip()]
        except FileNotFoundError:
            lines = []
        if not lines:
            return ["200", "0"]
        with open(path, "w") as script:
            script.writelines(" ".join(line) + "\n" for line in lines[1:])
        return lines[0]

    def record(self, header_text, body):
        with self.lock:
            self.count += 1
            stem = os.path.join(self.requests, str(self.count))
            reply = self.next_response()
            write_file(stem + ".reply", " ".join(reply).encode())
            write_file(stem + ".headers", header_text.encode())
            write_file(stem + ".body", body)
            return reply


def hold(connection, trickle=b""):
    """Keeps the connection open for HOLD_SECONDS or until the client goes,
    sending one byte of `trickle` every 20 seconds."""
    connection.settimeout(1)
    start = time.monotonic()
    next_byte = start
    while time.monotonic() - start < HOLD_SECONDS:
        if trickle and time.monotonic() >= next_byte:
            connection.sendall(trickle[:1])
            trickle = trickle[1:]
            next_byte += 20
        try:
            if not connection.recv(4096):
                return
        except socket.timeout:
            continue
        except OSError:
            return


def misbehave(handler, reply):
    """Answers with the misbehaving reply `reply` (a script line)."""
    connection = handler.connection
    handler.close_connection = True
    try:
        if reply[0] == "hang":
            hold(connection)
        elif reply[0] == "trickle":
            hold(connection, b"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")
        elif reply[0] == "huge-length":
            connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\n")
            hold(connection)
        elif reply[0] == "huge-body":
            connection.sendall(b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")
            chunk = b"\x08" * 65536
            for _ in range(1024):
                connection.sendall(chunk)
        elif reply[0] == "reset":
            connection.sendall(b"HTTP/1.1 20")
            connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    except OSError:
        pass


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
            reply = collector.record(str(self.headers), body)
            if reply[0] == "redirect":
                self.answer(int(reply[1]), b"moved",
                            [("Location", collector.locations[reply[2]])])
            elif reply[0].isdigit():
                wait_ms = int(reply[1]) if len(reply) > 1 else 0
                self.answer(int(reply[0]), log_response(wait_ms))
            else:
                misbehave(self, reply)

        def answer(self, status, body, headers=()):
            self.send_response(status)
            self.send_header("Content-Type", "application/x-protobuf")
            for name, value in headers:
                self.send_header(name, value)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    return Handler


def make_trap_handler(directory):
    lock = threading.Lock()
    count = [0]

    class Trap(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_request(self):
            with lock:
                count[0] += 1
                write_file(os.path.join(directory, "%d.headers" % count[0]),
                           ("%s %s\n%s" % (self.command, self.path, self.headers)).encode())
            self.send_response(200)
            self.send_header("Content-Length", "0")
            self.end_headers()

        do_GET = do_POST = do_PUT = do_request

        def log_message(self, *args):
            pass

    return Trap


def serve(server):
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main():
    port = int(sys.argv[1])
    with tempfile.TemporaryDirectory() as directory:
        https_collector.make_certificates(directory)
        collector = Collector(directory, port)
        traps = os.path.join(directory, "trap")
        os.makedirs(traps)
        for name, host in (("http-trap", "127.0.0.1"), ("host-trap", "127.0.0.2")):
            trap = serve(http.server.ThreadingHTTPServer((host, 0), make_trap_handler(traps)))
            collector.locations[name] = "http://%s:%d/log?hasfast=true" % (
                host, trap.server_address[1])
        server = http.server.ThreadingHTTPServer(("127.0.0.1", port), make_handler(collector))
        server.daemon_threads = True
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(directory, "trusted.pem"),
                                os.path.join(directory, "trusted.key"))
        server.socket = context.wrap_socket(server.socket, server_side=True)
        serve(server)
        prefix = os.path.join(directory, "wine-prefix")
        env = dict(os.environ, LOG_COLLECTOR_DIR=directory, TALLYHOST_WINEPREFIX=prefix)
        status = subprocess.run(sys.argv[2:], env=env).returncode
        subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=prefix),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        server.shutdown()
        return status


if __name__ == "__main__":
    sys.exit(main())
