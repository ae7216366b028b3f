"""A real FTP server for the updater's tests and benchmark (pyftpdlib).

Serves ROOT on 127.0.0.1 with one account, on a free port, and prints
"PORT <n>" on stdout once it accepts connections. With --drop-after N every
download is cut off after N bytes: the control and the data connection are
closed, as when the line goes down mid-transfer. With --short-after N every
download ends after N bytes with a normal "226" reply, as a faulty server or
proxy might send it. With --rate B downloads run at about B bytes a second. With --tls CERT the
server speaks FTP over TLS (AUTH TLS, encrypted data connections required) with
a self-signed certificate for 127.0.0.1 that it writes to CERT (python3-openssl).
With --quiet only warnings and errors are logged (not every command and transfer).

Run with Debian's /usr/bin/python3 (python3-pyftpdlib).
"""

import argparse
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler
from pyftpdlib.log import config_logging
from pyftpdlib.servers import FTPServer


def write_certificate(path):
    """A self-signed certificate and its key, both in one PEM file."""
    from OpenSSL import crypto

    key = crypto.PKey()
    key.generate_key(crypto.TYPE_RSA, 2048)
    cert = crypto.X509()
    cert.get_subject().CN = "127.0.0.1"
    cert.set_serial_number(1)
    cert.gmtime_adj_notBefore(-3600)
    cert.gmtime_adj_notAfter(24 * 3600)
    cert.set_issuer(cert.get_subject())
    cert.set_pubkey(key)
    cert.add_extensions(
        [
            crypto.X509Extension(b"basicConstraints", True, b"CA:TRUE"),
            crypto.X509Extension(b"subjectAltName", False, b"IP:127.0.0.1"),
        ]
    )
    cert.sign(key, "sha256")
    with open(path, "wb") as out:
        out.write(crypto.dump_certificate(crypto.FILETYPE_PEM, cert))
        out.write(crypto.dump_privatekey(crypto.FILETYPE_PEM, key))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--drop-after", type=int, default=0)
    parser.add_argument("--short-after", type=int, default=0)
    parser.add_argument("--rate", type=int, default=0)
    parser.add_argument("--quiet", action="store_true")
    parser.add_argument("--tls", default="")
    args = parser.parse_args()
    if args.quiet:
        config_logging(level=logging.WARNING)

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elr")

    base = FTPHandler
    if args.tls:
        from pyftpdlib.handlers import TLS_FTPHandler

        write_certificate(args.tls)
        base = TLS_FTPHandler

    class Handler(base):
        pass

    if args.tls:
        from OpenSSL import SSL

        Handler.certfile = args.tls
        Handler.tls_control_required = True
        Handler.tls_data_required = True
        # libcurl resumes the control connection's TLS session on each data
        # connection, which OpenSSL refuses without a session id context.
        context = SSL.Context(SSL.TLS_METHOD)
        context.set_options(SSL.OP_NO_SSLv2 | SSL.OP_NO_SSLv3)
        context.use_certificate_chain_file(args.tls)
        context.use_privatekey_file(args.tls)
        context.set_session_id(b"qel-updater-test")
        context.set_options(SSL.OP_NO_TICKET)
        context.set_session_cache_mode(SSL.SESS_CACHE_OFF)
        Handler.ssl_context = context

        from pyftpdlib.handlers import TLS_DTPHandler

        # libcurl starts the data connection's handshake before it sends the
        # transfer command; pyftpdlib 1.5.7 takes the early bytes for a client gone
        # and closes the connection. Readable while the handshake runs (as later
        # pyftpdlib releases do).
        class SecureDTP(TLS_DTPHandler):
            def readable(self):
                return self._ssl_accepting or super().readable()

        Handler.dtp_handler = SecureDTP

    Handler.authorizer = authorizer
    Handler.banner = "test server ready"

    if args.drop_after > 0:
        limit = args.drop_after

        class DroppingDTP(DTPHandler):
            def send(self, data):
                remaining = limit - self.tot_bytes_sent
                if remaining <= 0:
                    # Cut both connections without a closing reply.
                    self.cmd_channel.close()
                    self.close()
                    return 0
                return super().send(data[:remaining])

        Handler.dtp_handler = DroppingDTP
        Handler.use_sendfile = False  # every byte goes through send()

    elif args.short_after > 0:
        limit = args.short_after

        class ShortProducer:
            def __init__(self, inner):
                self.inner = inner
                self.left = limit

            def more(self):
                if self.left <= 0:
                    return b""
                data = self.inner.more()[: self.left]
                self.left -= len(data)
                return data

        def push_dtp_data(self, data, isproducer=False, file=None, cmd=None):
            if isproducer and cmd == "RETR":
                data = ShortProducer(data)
            FTPHandler.push_dtp_data(self, data, isproducer, file, cmd)

        Handler.push_dtp_data = push_dtp_data
        Handler.use_sendfile = False

    elif args.rate > 0:

        class SlowDTP(ThrottledDTPHandler):
            write_limit = args.rate

        Handler.dtp_handler = SlowDTP

    server = FTPServer(("127.0.0.1", 0), Handler)
    server.max_cons = 64
    print("PORT %d" % server.socket.getsockname()[1], flush=True)
    try:
        server.serve_forever(handle_exit=True)
    finally:
        server.close_all()


if __name__ == "__main__":
    sys.exit(main())
