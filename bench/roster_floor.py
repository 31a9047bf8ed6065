#!/usr/bin/python3
"""The floor of a login to a filled buddy list: slixmpp logs in and fetches the roster.

    roster_floor.py JID PASSWORD PORT CAFILE ITEMS

Prints the milliseconds from the start of the connection to a roster of ITEMS items.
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
        self.took = None
        self.add_event_handler("session_start", self.start)

    async def start(self, _):
        await self.get_roster()
        if len(self.client_roster) >= self.items:
            self.took = (time.monotonic() - self.began) * 1000
        self.disconnect()


def main():
    jid, password, port, cafile, items = sys.argv[1:6]
    logging.basicConfig(level=logging.ERROR)
    client = Floor(jid, password, int(items))
    client.ssl_context = ssl.create_default_context(cafile=cafile)
    client.loop.call_later(120, client.disconnect)
    client.began = time.monotonic()
    client.connect(address=("127.0.0.1", int(port)))
    client.process(forever=False)
    if client.took is None:
        sys.exit("no full roster")
    print("%.2f" % client.took)


if __name__ == "__main__":
    main()
