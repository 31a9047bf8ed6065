#!/usr/bin/python3
"""An independent XMPP client for the tests, driven by JSON lines.

    buddy.py JID PASSWORD PORT CAFILE [PLUGIN,...]

PLUGIN names slixmpp plugins to load, such as xep_0184 (message receipts: it answers
receipt requests) or xep_0085 (chat states).

Commands on stdin, one JSON object a line:
    {"cmd": "message", "to": JID, "body": TEXT or null, "type": "chat", "extra": XML}
    {"cmd": "raw", "xml": XML}        sent as it is (presences, subscriptions, iq pushes ...)
    {"cmd": "quit"}                   logs out; so does the end of stdin
Events on stdout:
    {"event": "ready", "jid": FULL_JID}   logged in and its own presence came back
    {"event": "failed", "reason": TEXT}
    {"event": "stanza", "kind": "message"|"presence"|"iq", "from", "to", "type", "id",
     "body", "show", "status", "xml"}   every stanza received, with its raw XML
    {"event": "disconnected"}
"""

import asyncio
import json
import logging
import ssl
import sys
import threading

import slixmpp
from slixmpp.xmlstream import ET

LIFETIME_SECONDS = 600
NS = "{jabber:client}"


def emit(**event):
    sys.stdout.write(json.dumps(event) + "\n")
    sys.stdout.flush()


def child_text(xml, name):
    child = xml.find(NS + name)
    return None if child is None else (child.text or "")


class Buddy(slixmpp.ClientXMPP):
    def __init__(self, jid, password):
        super().__init__(jid, password)
        self.roster.auto_authorize = None  # answers are the test's business
        self.roster.auto_subscribe = False
        self.ready = False
        self.add_event_handler("session_start", self.on_start)
        self.add_event_handler("failed_auth", lambda _: emit(event="failed", reason="auth"))
        self.add_event_handler("disconnected", self.on_disconnected)
        self.add_filter("in", self.report)

    async def _pick_dns_answer(self, domain, port=None):
        # The test gives the server's address: no name server is ever asked (slixmpp would
        # look the domain up first, and a look-up leaves the machine).
        return None

    async def on_start(self, _):
        # Like any client: the server tells subscription changes only to resources that
        # fetched the roster.
        await self.get_roster()
        self.send_presence()

    def on_disconnected(self, _):
        emit(event="disconnected")
        asyncio.get_event_loop().call_later(0.1, sys.exit, 0)

    def report(self, stanza):
        xml = stanza.xml
        kind = xml.tag.split("}")[-1]
        if kind in ("message", "presence", "iq"):
            emit(event="stanza", kind=kind, xml=str(stanza),
                 **{k: xml.get(k, "") for k in ("from", "to", "type", "id")},
                 body=child_text(xml, "body"), show=child_text(xml, "show"),
                 status=child_text(xml, "status"))
            # Compared as addresses: a server may keep the letter case typed at login.
            if (kind == "presence" and not self.ready and xml.get("type") is None
                    and slixmpp.JID(xml.get("from", "")) == self.boundjid):
                self.ready = True
                emit(event="ready", jid=self.boundjid.full)
        return stanza

    def command(self, line):
        try:
            cmd = json.loads(line)
        except ValueError:
            emit(event="error", reason="not JSON: " + line)
            return
        if cmd["cmd"] == "message":
            msg = self.make_message(mto=cmd["to"], mbody=cmd.get("body"),
                                    mtype=cmd.get("type") or None)
            if cmd.get("extra"):
                msg.xml.append(ET.fromstring(cmd["extra"]))
            msg.send()
        elif cmd["cmd"] == "raw":
            self.send_raw(cmd["xml"])
        elif cmd["cmd"] == "quit":
            self.disconnect()


def main():
    jid, password, port, cafile = sys.argv[1:5]
    plugins = [p for p in (sys.argv[5] if len(sys.argv) > 5 else "").split(",") if p]
    logging.basicConfig(level=logging.ERROR)
    buddy = Buddy(jid, password)
    for plugin in plugins:
        buddy.register_plugin(plugin)
    # The user name as typed, letter case and all, as clients that do not normalise send it.
    buddy.credentials["username"] = jid.split("@")[0]
    buddy.ssl_context = ssl.create_default_context(cafile=cafile)
    loop = asyncio.get_event_loop()

    def read_commands():
        for line in sys.stdin:
            if line.strip():
                loop.call_soon_threadsafe(buddy.command, line)
        loop.call_soon_threadsafe(buddy.disconnect)  # the test is gone

    threading.Thread(target=read_commands, daemon=True).start()
    loop.call_later(LIFETIME_SECONDS, buddy.disconnect)
    buddy.connect(address=("127.0.0.1", int(port)))
    buddy.process(forever=False)


if __name__ == "__main__":
    main()
