#!/usr/bin/env python3
"""Holds a file on an SMB share open without read sharing, as a Windows
program with an exclusive open does, until its standard input closes.

    smb_holder.py SERVER SHARE PATH

Prints "held" once the file is open, or "failed: ..." and exits 1."""
import sys

from impacket.smb3structs import FILE_READ_DATA
from impacket.smbconnection import SMBConnection


def main():
    server, share, path = sys.argv[1:4]
    try:
        conn = SMBConnection(server, server, sess_port=445, timeout=5)
        conn.login("", "")  # guest
        tid = conn.connectTree(share)
        fid = conn.openFile(tid, path, desiredAccess=FILE_READ_DATA, shareMode=0)
    except Exception as e:  # noqa: BLE001 - any failure ends the helper
        print("failed: %s" % e, flush=True)
        return 1
    print("held", flush=True)
    sys.stdin.read()
    conn.closeFile(tid, fid)
    conn.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
