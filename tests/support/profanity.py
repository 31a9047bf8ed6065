#!/usr/bin/python3
"""Profanity, the console XMPP client, in a pseudo-terminal of its own, for the tests.

    profanity.py FOLDER CAFILE

Profanity runs with FOLDER as its home and configuration and data folders (nothing of the
user's), on a terminal of 200 x 50 characters kept as a screen (pyte), and trusts the
certificate in CAFILE (a folder of it is made for its "/tls certpath").
Commands on stdin, one JSON object a line:
    {"cmd": "type", "text": TEXT}    typed, then Enter
    {"cmd": "keys", "text": TEXT}    typed as it is
    {"cmd": "quit"}                  ends it; so does the end of stdin
Events on stdout:
    {"event": "screen", "lines": [...]}   the screen's lines after each change
    {"event": "ended"}
"""

import ctypes
import fcntl
import json
import os
import pty
import select
import signal
import struct
import subprocess
import sys
import termios
import threading
import time

import pyte

COLUMNS, ROWS = 200, 50
LIFETIME_SECONDS = 600


def emit(**event):
    sys.stdout.write(json.dumps(event) + "\n")
    sys.stdout.flush()


def trusted_folder(folder, cafile):
    # OpenSSL finds a trusted certificate in a folder by the hash of its subject.
    certs = os.path.join(folder, "trusted")
    os.makedirs(certs, exist_ok=True)
    subject = subprocess.run(["openssl", "x509", "-hash", "-noout", "-in", cafile],
                             check=True, capture_output=True, text=True).stdout.strip()
    with open(cafile, "rb") as source, open(os.path.join(certs, subject + ".0"), "wb") as copy:
        copy.write(source.read())
    return certs


def main():
    folder, cafile = sys.argv[1:3]
    certs = trusted_folder(folder, cafile)
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": folder,
        "XDG_CONFIG_HOME": os.path.join(folder, "config"),
        "XDG_DATA_HOME": os.path.join(folder, "data"),
        "XDG_CACHE_HOME": os.path.join(folder, "cache"),
        "XDG_RUNTIME_DIR": folder,
        "TERM": "vt100",
        "LANG": "C.UTF-8",
    }
    pid, terminal = pty.fork()
    if pid == 0:
        # It goes with this script, however that ends (PR_SET_PDEATHSIG).
        ctypes.CDLL("libc.so.6").prctl(1, signal.SIGKILL)
        os.execvpe("profanity", ["profanity"], env)
    fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
    screen = pyte.Screen(COLUMNS, ROWS)
    stream = pyte.ByteStream(screen)
    lock = threading.Lock()
    done = threading.Event()

    def write(data):
        with lock:
            os.write(terminal, data.encode())

    def read_commands():
        # The certificate is trusted before anything else is typed.
        write("/tls certpath set " + certs + "\r")
        for line in sys.stdin:
            if not line.strip():
                continue
            cmd = json.loads(line)
            if cmd["cmd"] == "type":
                write(cmd["text"] + "\r")
            elif cmd["cmd"] == "keys":
                write(cmd["text"])
            elif cmd["cmd"] == "quit":
                break
        done.set()

    threading.Thread(target=read_commands, daemon=True).start()
    started = time.monotonic()
    shown = None
    while not done.is_set() and time.monotonic() - started < LIFETIME_SECONDS:
        ready, _, _ = select.select([terminal], [], [], 0.05)
        if ready:
            try:
                data = os.read(terminal, 65536)
            except OSError:
                break
            if not data:
                break
            stream.feed(data)
            continue
        lines = [line.rstrip() for line in screen.display]
        if lines != shown:
            shown = lines
            emit(event="screen", lines=lines)
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    emit(event="ended")


if __name__ == "__main__":
    main()
