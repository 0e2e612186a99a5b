#!/usr/bin/env python3
"""A small FTP server for offline files: one account whose folder is --root.

Used by the offline-file tests (port 0: the chosen port is printed as "port N") and by
scripts/run.sh for the demo. The password comes from the environment variable
TAVIMO_FTP_PASSWORD so that it does not show in the process list.
"""
import argparse
import logging
import os
import sys

try:
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
    from pyftpdlib.servers import FTPServer
except ImportError:
    print("missing python3-pyftpdlib", flush=True)
    sys.exit(3)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", default="offline")
    parser.add_argument("--upload-limit", type=int, default=0,
                        help="bytes a second an upload may take (0: no limit), so that a test can act mid-upload")
    args = parser.parse_args()
    password = os.environ.get("TAVIMO_FTP_PASSWORD", "")
    os.makedirs(args.root, exist_ok=True)
    logging.basicConfig(level=logging.WARNING)
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, password, args.root, perm="elradfmw")
    handler = FTPHandler
    handler.authorizer = authorizer
    handler.banner = "offline files"
    handler.auth_failed_timeout = 0.1
    if args.upload_limit > 0:
        dtp = ThrottledDTPHandler
        dtp.read_limit = args.upload_limit
        handler.dtp_handler = dtp
    server = FTPServer((args.host, args.port), handler)
    print("port", server.socket.getsockname()[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
