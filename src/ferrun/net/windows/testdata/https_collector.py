#!/usr/bin/env python3
"""Runs a command next to two local HTTPS collectors on 127.0.0.1.

Makes a throw-away CA and two server certificates for 127.0.0.1 with the
openssl command: one signed by the CA ("trusted") and one self-signed
("untrusted"). Serves each on a free port, then runs the command with
FERRUN_TEST_HTTPS_DIR naming a directory that holds ca.der, trusted_port and
untrusted_port, and with TALLYHOST_WINEPREFIX naming a fresh Wine prefix, so
the certificate stores that the test changes are its own.
Exits with the command's status.

  https_collector.py <command> [args...]
"""

import http.server
import os
import ssl
import subprocess
import sys
import tempfile
import threading


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def make_certificates(directory):
    p = lambda name: os.path.join(directory, name)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
            "-subj", "/CN=Ferrun Test CA", "-keyout", p("ca.key"), "-out", p("ca.pem"),
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("x509", "-in", p("ca.pem"), "-outform", "DER", "-out", p("ca.der"))
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1",
            "-keyout", p("trusted.key"), "-out", p("trusted.csr"))
    with open(p("trusted.ext"), "w") as ext:
        # Wine compares the host with DNS names only, Windows with IP entries.
        ext.write("subjectAltName=IP:127.0.0.1,DNS:127.0.0.1,DNS:localhost\n"
                  "extendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", p("trusted.csr"), "-CA", p("ca.pem"), "-CAkey", p("ca.key"),
            "-CAcreateserial", "-days", "2", "-extfile", p("trusted.ext"),
            "-out", p("trusted.pem"))
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
            "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:127.0.0.1",
            "-keyout", p("untrusted.key"), "-out", p("untrusted.pem"))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = b"echo:" + self.rfile.read(length)
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("X-Reply", "tls")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def serve(directory, name):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(directory, name + ".pem"),
                            os.path.join(directory, name + ".key"))
    server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(os.path.join(directory, name + "_port"), "w") as port_file:
        port_file.write(str(server.server_address[1]))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main():
    with tempfile.TemporaryDirectory() as directory:
        make_certificates(directory)
        servers = [serve(directory, "trusted"), serve(directory, "untrusted")]
        prefix = os.path.join(directory, "wine-prefix")
        env = dict(os.environ, FERRUN_TEST_HTTPS_DIR=directory, TALLYHOST_WINEPREFIX=prefix)
        status = subprocess.run(sys.argv[1:], env=env).returncode
        subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=prefix),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for server in servers:
            server.shutdown()
        return status


if __name__ == "__main__":
    sys.exit(main())
