#!/usr/bin/python3
"""A small XMPP server on 127.0.0.1 that misbehaves in one chosen way.

    hostile_server.py MODE [COUNT]

It makes a certificate for "localhost" (openssl), prints "PORT FINGERPRINT" on the first
line of stdout and serves until stdin closes. Every connection speaks real XMPP: stream
header, STARTTLS with that certificate, SASL PLAIN (any password), bind, session, roster,
pings. MODE decides what goes wrong:

  Before the login is complete (each is a connection failure, never a wrong password):
    close-at-starttls   closes on <starttls/>
    no-proceed          answers <starttls/> with <failure/> and ends the stream
    junk-tls            <proceed/>, then bytes that are no TLS as the answer to the hello
    stall-tls           <proceed/>, then silence
    close-in-tls        <proceed/>, then closes in the middle of the handshake
    stall-after-tls     TLS, then never a stream header
    no-features         the stream header after TLS, then no features
    host-unknown        a host-unknown stream error after TLS
    stall-auth          no answer to <auth/>
    close-after-auth    <success/>, then closes
    wrong-password      a SASL failure: the one wrong-password case

  Once logged in (the roster answered), from a stranger or from the server:
    wide                a message "wide" with COUNT empty children before its body, then a
                        message "after"
    deep                a message nested COUNT elements deep, then a message "after"
    bad-xml             a body with "&#0;", then a message "after"
    garbage             "<<<>>>", then a message "after"
    stream-error        a "conflict" stream error
    silent              answers nothing any more (no pings either); the socket stays open
    no-from             a message without "from", then one "after" from a stranger
    roster              a roster result of COUNT items
    roster-full-jid     the roster result stamped with the login's full address
    rosterver           offers roster versioning: COUNT items at version "v1"; a fetch
                        that names "v1" gets an empty answer
    rosterver-refuse    offers roster versioning but answers a fetch naming any version
                        with an error; without one, COUNT items at version "v1"
    pings               answers every ping; reports each on stdout as "ping"
    burst               a roster of COUNT buddies, each of whom then sends one line at once
    big-body            a roster of one buddy, who sends a line of COUNT bytes, then "after"

Lines on stdout after the first: "login" when a client has logged in, "ping" per ping
answered in mode pings, "versioned" per fetch naming the current version in mode rosterver,
"closed" when a client's connection ended.
"""

import asyncio
import os
import ssl
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

STREAMS = "http://etherx.jabber.org/streams"
TLS = "urn:ietf:params:xml:ns:xmpp-tls"
SASL = "urn:ietf:params:xml:ns:xmpp-sasl"
HEADER = ("<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
          "xmlns:stream='http://etherx.jabber.org/streams' from='localhost' id='h1' "
          "version='1.0'>")
STRANGER = "eve@localhost/evil"
USER_JID = "alice@localhost/pawpalio"


def say(line):
    print(line, flush=True)


def make_certificate(folder):
    key, cert = os.path.join(folder, "key.pem"), os.path.join(folder, "cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-days", "3650", "-subj",
                    "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1",
                    "-keyout", key, "-out", cert], check=True, capture_output=True)
    out = subprocess.run(["openssl", "x509", "-noout", "-fingerprint", "-sha256", "-in", cert],
                         check=True, capture_output=True, text=True).stdout
    digits = out.split("=", 1)[1].strip().replace(":", "").lower()
    return key, cert, "SHA256:" + digits


class Stream:
    """Reads one XML stream: the header, then each top-level stanza as an Element."""

    def __init__(self, reader):
        self.reader = reader
        self.restart()

    def restart(self):
        self.parser = ET.XMLPullParser(events=("start", "end"))
        self.depth = 0
        self.pending = []

    async def next(self, want_header=False):
        while True:
            while self.pending:
                event, element = self.pending.pop(0)
                if event == "start":
                    self.depth += 1
                    if self.depth == 1 and want_header:
                        return element
                else:
                    self.depth -= 1
                    if self.depth == 1:
                        return element
            data = await self.reader.read(65536)
            if not data:
                return None
            self.parser.feed(data)
            self.pending.extend(self.parser.read_events())


def local(tag):
    return tag.rsplit("}", 1)[-1]


class Connection:
    def __init__(self, reader, writer, mode, count, context):
        self.reader, self.writer = reader, writer
        self.mode, self.count, self.context = mode, count, context
        self.stream = Stream(reader)

    async def send(self, text):
        self.writer.write(text.encode() if isinstance(text, str) else text)
        await self.writer.drain()

    async def run(self):
        try:
            await self.serve()  # returns when the server is to hang up
        except (ConnectionError, ssl.SSLError, OSError, ET.ParseError):
            pass
        finally:
            say("closed")
            self.writer.close()

    async def stall(self):
        # Whatever comes is read and dropped until the client leaves.
        while await self.reader.read(65536):
            pass

    async def serve(self):
        mode = self.mode
        if await self.stream.next(want_header=True) is None:
            return
        await self.send(HEADER + f"<stream:features><starttls xmlns='{TLS}'><required/>"
                        "</starttls></stream:features>")
        starttls = await self.stream.next()
        if starttls is None or mode == "close-at-starttls":
            return
        if mode == "no-proceed":
            await self.send(f"<failure xmlns='{TLS}'/></stream:stream>")
            return
        await self.send(f"<proceed xmlns='{TLS}'/>")
        if mode == "junk-tls":
            await self.reader.read(16)  # the client's hello: its handshake has begun
            await self.send(b"this is no TLS at all\r\n" * 4096)
            return await self.stall()
        if mode == "stall-tls":
            return await self.stall()
        if mode == "close-in-tls":
            await self.reader.read(16)
            return
        await self.writer.start_tls(self.context)
        self.stream.restart()
        if mode == "stall-after-tls":
            return await self.stall()
        if await self.stream.next(want_header=True) is None:
            return
        if mode == "no-features":
            await self.send(HEADER)
            return await self.stall()
        if mode == "host-unknown":
            await self.send(HEADER + "<stream:error><host-unknown "
                            "xmlns='urn:ietf:params:xml:ns:xmpp-streams'/><text "
                            "xmlns='urn:ietf:params:xml:ns:xmpp-streams'>No such host here"
                            "</text></stream:error></stream:stream>")
            return
        await self.send(HEADER + f"<stream:features><mechanisms xmlns='{SASL}'>"
                        "<mechanism>PLAIN</mechanism></mechanisms></stream:features>")
        if await self.stream.next() is None:
            return
        if mode == "stall-auth":
            return await self.stall()
        if mode == "wrong-password":
            await self.send(f"<failure xmlns='{SASL}'><not-authorized/></failure>")
            return await self.stall()
        await self.send(f"<success xmlns='{SASL}'/>")
        if mode == "close-after-auth":
            return
        self.stream.restart()
        if await self.stream.next(want_header=True) is None:
            return
        versioning = ("<ver xmlns='urn:xmpp:features:rosterver'/>"
                      if mode.startswith("rosterver") else "")
        await self.send(HEADER + "<stream:features><bind "
                        "xmlns='urn:ietf:params:xml:ns:xmpp-bind'/><session "
                        "xmlns='urn:ietf:params:xml:ns:xmpp-session'/>" + versioning +
                        "</stream:features>")
        await self.logged_in()

    async def logged_in(self):
        attacked = False
        while True:
            stanza = await self.stream.next()
            if stanza is None:
                return
            if local(stanza.tag) != "iq":
                continue
            if self.mode == "silent" and attacked:
                continue
            await self.answer(stanza)
            query = stanza.find("{jabber:iq:roster}query")
            if query is not None and stanza.get("type") == "get" and not attacked:
                attacked = True
                say("login")
                await self.attack()

    async def answer(self, iq):
        iq_id, kind = iq.get("id", ""), iq.get("type")
        if kind not in ("get", "set"):
            return
        payload = ""
        if iq.find("{urn:ietf:params:xml:ns:xmpp-bind}bind") is not None:
            payload = (f"<bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'><jid>{USER_JID}</jid>"
                       "</bind>")
        elif iq.find("{jabber:iq:roster}query") is not None and kind == "get":
            asked = iq.find("{jabber:iq:roster}query").get("ver")
            if self.mode == "rosterver-refuse" and asked:
                await self.send(f"<iq type='error' id='{iq_id}'><error type='modify'>"
                                "<bad-request xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/>"
                                "</error></iq>")
                return
            if self.mode == "rosterver" and asked == "v1":
                say("versioned")
                await self.send(f"<iq type='result' id='{iq_id}'/>")
                return
            payload = self.roster()
        elif iq.find("{urn:xmpp:ping}ping") is not None and self.mode == "pings":
            say("ping")
        stamp = f" from='{USER_JID}'" if self.mode == "roster-full-jid" and payload else ""
        await self.send(f"<iq type='result' id='{iq_id}'{stamp}>{payload}</iq>")

    def roster(self):
        many = self.mode in ("roster", "burst") or self.mode.startswith("rosterver")
        count = self.count if many else 1
        items = "".join(f"<item jid='b{i}@localhost' name='Buddy {i}' subscription='both'>"
                        f"<group>Friends</group></item>" for i in range(count))
        version = " ver='v1'" if self.mode.startswith("rosterver") else ""
        return f"<query xmlns='jabber:iq:roster'{version}>{items}</query>"

    async def attack(self):
        mode, count = self.mode, self.count
        after = f"<message from='{STRANGER}' to='{USER_JID}'><body>after</body></message>"
        if mode == "wide":
            await self.send(f"<message from='{STRANGER}' to='{USER_JID}'>" + "<a/>" * count +
                            "<body>wide</body></message>" + after)
        elif mode == "deep":
            await self.send(f"<message from='{STRANGER}' to='{USER_JID}'>")
            chunk = 10000
            for start in range(0, count, chunk):
                await self.send("<a>" * min(chunk, count - start))
            for start in range(0, count, chunk):
                await self.send("</a>" * min(chunk, count - start))
            await self.send("</message>" + after)
        elif mode == "bad-xml":
            await self.send(f"<message from='{STRANGER}'><body>&#0;</body></message>" + after)
        elif mode == "garbage":
            await self.send("<<<>>>" + after)
        elif mode == "stream-error":
            await self.send("<stream:error><conflict "
                            "xmlns='urn:ietf:params:xml:ns:xmpp-streams'/></stream:error>")
        elif mode.startswith("rosterver"):
            await self.send(after)  # behind the roster's answer: it has been read by then
        elif mode == "no-from":
            await self.send(f"<message to='{USER_JID}'><body>who?</body></message>" + after)
        elif mode == "burst":
            lines = [f"<message from='b{i}@localhost/r' to='{USER_JID}' type='chat'>"
                     f"<body>line {i}</body></message>" for i in range(count)]
            for start in range(0, count, 500):
                await self.send("".join(lines[start:start + 500]))
        elif mode == "big-body":
            buddy = f"from='b0@localhost/r' to='{USER_JID}' type='chat'"
            await self.send(f"<message {buddy}><body>")
            chunk = 1 << 20
            for start in range(0, count, chunk):
                await self.send("x" * min(chunk, count - start))
            await self.send(f"</body></message><message {buddy}><body>after</body></message>")


async def main():
    mode = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    with tempfile.TemporaryDirectory(prefix="pawpalio-hostile-") as folder:
        key, cert, fingerprint = make_certificate(folder)
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(cert, key)

        async def accept(reader, writer):
            await Connection(reader, writer, mode, count, context).run()

        server = await asyncio.start_server(accept, "127.0.0.1", 0, limit=1 << 24)
        say(f"{server.sockets[0].getsockname()[1]} {fingerprint}")
        loop = asyncio.get_running_loop()
        # Ends when the test closes stdin or dies.
        await loop.run_in_executor(None, sys.stdin.read)
        server.close()


if __name__ == "__main__":
    asyncio.run(main())
