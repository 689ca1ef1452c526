#!/usr/bin/env python3
"""A local web server for the store client tests, on 127.0.0.1.

    serve.py --root DIR [--tls [--trust]]

Serves the files under DIR/www and a few special paths:

    /redirect/N/PATH     N redirects (302), then PATH
    /status/CODE/PATH    the file PATH with status CODE
    /bytes/N             N bytes of "x" with status 200
    /trickle/RATE        status 200, then RATE bytes a second for 20 seconds
    /to-http/PATH        a redirect (302) to PATH on a second, plain-HTTP port
                         that serves the same files

With --tls it makes a throw-away certificate authority (limited to loopback
names) and a certificate for 127.0.0.1 in DIR with openssl, and serves HTTPS.
With --trust as well, and when running as root, it adds that authority to the
system trust store (/usr/local/share/ca-certificates + update-ca-certificates)
for as long as it runs: libcurl, which the client uses, reads only the system
bundle and ignores SSL_CERT_FILE and CURL_CA_BUNDLE.

When ready it prints one line:  READY port=PORT http=HTTPPORT pid=PID trust=STATUS
STATUS (the rest of the line) is "installed", "none" (no --trust) or the reason the authority could not
be added. It stops on SIGTERM or SIGINT, or when the process that started it
ends, and removes the authority from the trust store again.
"""

import argparse
import fcntl
import http.server
import os
import shutil
import signal
import ssl
import subprocess
import sys
import threading
import time

TRUST_DIR = "/usr/local/share/ca-certificates"
TRUST_PREFIX = "solivan-test-ca-"
TRUST_LOCK = "/tmp/solivan-test-ca.lock"


def run(args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def make_certificates(folder):
    ca_key = os.path.join(folder, "ca.key")
    ca_crt = os.path.join(folder, "ca.crt")
    key = os.path.join(folder, "server.key")
    csr = os.path.join(folder, "server.csr")
    crt = os.path.join(folder, "server.crt")
    ext = os.path.join(folder, "server.ext")

    run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-keyout", ca_key, "-out", ca_crt, "-days", "1",
         "-subj", "/CN=SOLIVAN throw-away test CA %d" % os.getpid(),
         "-addext", "basicConstraints=critical,CA:TRUE,pathlen:0",
         "-addext", "keyUsage=critical,keyCertSign,cRLSign",
         "-addext", "nameConstraints=critical,permitted;IP:127.0.0.0/255.0.0.0,permitted;DNS:localhost"])
    run(["openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-keyout", key, "-out", csr, "-subj", "/CN=localhost"])
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                "basicConstraints=CA:FALSE\n"
                "extendedKeyUsage=serverAuth\n")
    run(["openssl", "x509", "-req", "-in", csr, "-CA", ca_crt, "-CAkey", ca_key, "-CAcreateserial",
         "-out", crt, "-days", "1", "-extfile", ext])
    return ca_crt, crt, key


class Trust:
    """The authority's place in the system trust store, if it got one."""

    def __init__(self):
        self.installed = None

    @staticmethod
    def update(change):
        # Every change to the trust folder happens under the lock together with
        # the rebuild: update-ca-certificates fails on a file another server is
        # still copying in or has just removed.
        with open(TRUST_LOCK, "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            change()
            try:
                run(["update-ca-certificates"])
            except subprocess.CalledProcessError:
                # A server killed between removing its authority and the rebuild
                # leaves a dangling link that fails every later incremental
                # update; a fresh rebuild drops it.
                run(["update-ca-certificates", "--fresh"])

    @staticmethod
    def remove_leftovers():
        # Authorities of earlier servers that were killed before they could clean up.
        removed = False
        for name in os.listdir(TRUST_DIR):
            if name.startswith(TRUST_PREFIX) and name.endswith(".crt"):
                pid = name[len(TRUST_PREFIX):-4]
                if pid.isdigit() and not os.path.exists("/proc/" + pid):
                    os.remove(os.path.join(TRUST_DIR, name))
                    removed = True
        return removed

    def install(self, ca_crt):
        if os.geteuid() != 0:
            return "not root, so the test authority cannot be added to the system trust store"
        if shutil.which("update-ca-certificates") is None or not os.path.isdir(TRUST_DIR):
            return "update-ca-certificates (Debian package ca-certificates) is not installed"
        target = os.path.join(TRUST_DIR, "%s%d.crt" % (TRUST_PREFIX, os.getpid()))

        def add():
            self.remove_leftovers()
            shutil.copyfile(ca_crt, target)
            self.installed = target

        try:
            self.update(add)
        except (OSError, subprocess.CalledProcessError) as error:
            return "adding the test authority failed: %s" % str(error).replace("\n", " ")
        return "installed"

    def remove(self):
        if self.installed is None:
            return
        def drop():
            os.remove(self.installed)
            self.installed = None

        try:
            self.update(drop)
        except (OSError, subprocess.CalledProcessError):
            pass


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    www = "."
    plain_port = 0

    def log_message(self, *args):
        pass

    def send_body(self, code, body, content_type="application/octet-stream"):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)

    def send_file(self, code, path):
        full = os.path.realpath(os.path.join(self.www, path.lstrip("/")))
        if not full.startswith(os.path.realpath(self.www) + os.sep) or not os.path.isfile(full):
            self.send_body(404, b"not found", "text/plain")
            return
        with open(full, "rb") as f:
            self.send_body(code, f.read())

    def do_GET(self):
        parts = self.path.split("/", 3)  # "", kind, argument, rest
        kind = parts[1] if len(parts) > 1 else ""
        try:
            if kind == "redirect" and len(parts) == 4 and int(parts[2]) == 0:
                self.send_file(200, parts[3])
            elif kind == "redirect" and len(parts) == 4:
                left = int(parts[2]) - 1
                target = "/" + parts[3] if left == 0 else "/redirect/%d/%s" % (left, parts[3])
                self.send_response(302)
                self.send_header("Location", target)
                self.send_header("Content-Length", "0")
                self.send_header("Connection", "close")
                self.end_headers()
            elif kind == "to-http" and len(parts) >= 3:
                self.send_response(302)
                self.send_header("Location", "http://127.0.0.1:%d/%s" % (self.plain_port, self.path.split("/", 2)[2]))
                self.send_header("Content-Length", "0")
                self.send_header("Connection", "close")
                self.end_headers()
            elif kind == "status" and len(parts) == 4:
                self.send_file(int(parts[2]), parts[3])
            elif kind == "bytes" and len(parts) == 3:
                self.send_body(200, b"x" * int(parts[2]))
            elif kind == "trickle" and len(parts) == 3:
                self.trickle(int(parts[2]))
            else:
                self.send_file(200, self.path)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass

    def trickle(self, rate):
        self.send_response(200)
        self.send_header("Content-Length", str(rate * 20))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.flush()
        for _ in range(20):
            self.wfile.write(b"x" * rate)
            self.wfile.flush()
            time.sleep(1.0)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    context = None

    def finish_request(self, request, client_address):
        # The handshake runs on the connection's own thread, so a client that
        # stalls in it holds up nobody else.
        if self.context is not None:
            try:
                request = self.context.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError):
                return
        super().finish_request(request, client_address)

    def handle_error(self, request, client_address):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--tls", action="store_true")
    parser.add_argument("--trust", action="store_true")
    options = parser.parse_args()

    parent = os.getppid()
    Handler.www = os.path.join(options.root, "www")
    server = Server(("127.0.0.1", 0), Handler)
    trust = Trust()
    status = "none"

    if options.tls:
        try:
            ca_crt, crt, key = make_certificates(options.root)
        except (OSError, subprocess.CalledProcessError) as error:
            print("FAILED openssl could not make the test certificates: %s" % str(error).replace("\n", " "), flush=True)
            return 1
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(crt, key)
        server.context = context
        if options.trust:
            status = trust.install(ca_crt)

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())

    plain = Server(("127.0.0.1", 0), Handler)
    Handler.plain_port = plain.server_address[1]

    threading.Thread(target=server.serve_forever, daemon=True).start()
    threading.Thread(target=plain.serve_forever, daemon=True).start()
    print("READY port=%d http=%d pid=%d trust=%s" % (server.server_address[1], plain.server_address[1], os.getpid(), status),
          flush=True)

    try:
        while not stop.wait(0.2):
            if os.getppid() != parent:
                break
    finally:
        server.shutdown()
        plain.shutdown()
        trust.remove()


if __name__ == "__main__":
    sys.exit(main())
