#!/usr/bin/python3
"""The floor of a login to a filled buddy list: slixmpp logs in, fetches the roster and
announces its presence, then logs out and, once the server is idle again, in again, asking
with the roster version it kept from the first login (its items stay in memory, as slixmpp
keeps them across a reconnection).

    roster_floor.py JID PASSWORD PORT CAFILE ITEMS PIDFILE

PIDFILE names the server's process, whose CPU time tells when it is idle. Prints the
milliseconds from the start of each connection to a roster of ITEMS items: the first
login's, then the second's.
"""

import logging
import ssl
import sys
import time

import slixmpp


class Floor(slixmpp.ClientXMPP):
    def __init__(self, jid, password, items):
        super().__init__(jid, password)
        self.items = items
        self.took = []
        self.sent = []  # items in each login's answer
        self.began = None
        self.add_event_handler("session_start", self.start)

    async def start(self, _):
        answer = await self.get_roster()
        self.sent.append(len(answer["roster"]["items"]))
        if len(self.client_roster) >= self.items:
            self.took.append((time.monotonic() - self.began) * 1000)
        self.send_presence()
        self.disconnect()

    def log_in(self, port):
        self.began = time.monotonic()
        self.connect(address=("127.0.0.1", port))
        self.process(forever=False)


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # user and system time


def wait_until_idle(pidfile):
    """Until the server has used no CPU for a quarter of a second (at most a minute)."""
    with open(pidfile) as file:
        pid = file.read().strip()
    last = None
    end = time.monotonic() + 60
    while time.monotonic() < end:
        now = cpu_ticks(pid)
        if now == last:
            return
        last = now
        time.sleep(0.25)


def main():
    jid, password, port, cafile, items, pidfile = sys.argv[1:7]
    logging.basicConfig(level=logging.ERROR)
    client = Floor(jid, password, int(items))
    client.ssl_context = ssl.create_default_context(cafile=cafile)
    client.loop.call_later(240, client.disconnect)
    client.log_in(int(port))
    first_version = client.client_roster.version
    wait_until_idle(pidfile)
    client.log_in(int(port))
    if len(client.took) != 2:
        sys.exit("no full roster")
    if not first_version or client.sent[1] != 0:
        sys.exit("the second login was not answered from the kept version")
    print("%.2f %.2f" % tuple(client.took))


if __name__ == "__main__":
    main()
