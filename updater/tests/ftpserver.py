"""A real FTP server for the updater's tests and benchmark (pyftpdlib).

Serves ROOT on 127.0.0.1 with one account, on a free port, and prints
"PORT <n>" on stdout once it accepts connections. With --drop-after N every
download is cut off after N bytes: the control and the data connection are
closed, as when the line goes down mid-transfer. With --short-after N every
download ends after N bytes with a normal "226" reply, as a faulty server or
proxy might send it. With --rate B downloads run at about B bytes a second.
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--drop-after", type=int, default=0)
    parser.add_argument("--short-after", type=int, default=0)
    parser.add_argument("--rate", type=int, default=0)
    parser.add_argument("--quiet", action="store_true")
    args = parser.parse_args()
    if args.quiet:
        config_logging(level=logging.WARNING)

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elr")

    class Handler(FTPHandler):
        pass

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
