#!/usr/bin/python3
"""The buddy of scripts/run --demo: a bot on the demo's own XMPP server.

    demo_buddy.py PORT CAFILE USER_JID BUDDY_JID NAME TRIGGER...

The two accounts' passwords come in DEMO_USER_PASSWORD and DEMO_BUDDY_PASSWORD (the
environment, unlike the command line, is not shown to other users). The bot logs in as
BUDDY_JID, then once as USER_JID too, to put itself on the user's roster under NAME with
a subscription both ways, and prints "ready". From then on it greets every new session
of the user and answers each line the user sends with a trigger: the first of the list
that the line holds, else the next one in turn. It runs until it is stopped.
"""

import asyncio
import logging
import os
import ssl
import sys

import slixmpp

SETUP_LIMIT_SECONDS = 60
GREETING = ("Hello, I am {name}, your demo buddy. Type a line here and I answer it with "
            "an emoticon for your AIBO.")


class LoopbackClient(slixmpp.ClientXMPP):
    """A client of the server on 127.0.0.1 that trusts only the demo's certificate."""

    def __init__(self, jid, password, cafile):
        super().__init__(jid, password)
        self.ssl_context = ssl.create_default_context(cafile=cafile)

    async def _pick_dns_answer(self, domain, port=None):
        # The server's address is given: no name server is asked.
        return None


class Bot(LoopbackClient):
    def __init__(self, jid, password, cafile, user_jid, name, triggers):
        super().__init__(jid, password, cafile)
        self.roster.auto_authorize = True
        self.roster.auto_subscribe = True
        self.user = slixmpp.JID(user_jid).bare
        self.name = name
        self.triggers = triggers
        self.turn = 0
        self.greeted = set()
        self.greeting = False  # only once the roster is set up
        self.online = asyncio.get_event_loop().create_future()
        self.add_event_handler("session_start", self.on_start)
        self.add_event_handler("presence_available", self.on_available)
        self.add_event_handler("presence_unavailable",
                               lambda p: self.greeted.discard(p["from"].full))
        self.add_event_handler("message", self.on_message)

    async def on_start(self, _):
        await self.get_roster()
        self.send_presence()
        if not self.online.done():
            self.online.set_result(True)

    def on_available(self, presence):
        who = presence["from"]
        if not self.greeting or who.bare != self.user or who.full in self.greeted:
            return
        self.greeted.add(who.full)
        self.send_message(mto=who, mbody=GREETING.format(name=self.name), mtype="chat")

    def on_message(self, message):
        if (message["type"] not in ("chat", "normal") or message["from"].bare != self.user
                or not message["body"]):
            return
        message.reply(self.answer(message["body"])).send()

    def answer(self, line):
        for trigger in self.triggers:
            if trigger in line:
                return trigger
        trigger = self.triggers[self.turn % len(self.triggers)]
        self.turn += 1
        return trigger


async def befriend(user_jid, password, cafile, bot, port):
    """Logs in as the user, asks the bot for its presence and grants it the user's."""
    user = LoopbackClient(user_jid + "/setup", password, cafile)
    user.roster.auto_authorize = True
    user.roster.auto_subscribe = False
    started = asyncio.get_event_loop().create_future()
    user.add_event_handler("session_start", lambda _: started.set_result(True))
    user.add_event_handler("failed_auth", lambda _: started.set_exception(
        RuntimeError("the user's login was refused")))
    user.connect(address=("127.0.0.1", port))
    await started
    await user.get_roster()
    await user.update_roster(bot.boundjid.bare, name=bot.name, subscription="none")
    user.send_presence()
    user.send_presence_subscription(pto=bot.boundjid.bare, ptype="subscribe")
    while user.client_roster[bot.boundjid.bare]["subscription"] != "both":
        await asyncio.sleep(0.05)
    await user.disconnect()


async def main():
    port, cafile, user_jid, buddy_jid, name = sys.argv[1:6]
    triggers = sys.argv[6:]
    if not triggers:
        sys.exit("demo_buddy.py: no triggers given")
    logging.basicConfig(level=logging.ERROR)
    bot = Bot(buddy_jid, os.environ["DEMO_BUDDY_PASSWORD"], cafile, user_jid, name, triggers)
    bot.add_event_handler("failed_auth", lambda _: sys.exit("demo_buddy.py: login refused"))
    bot.connect(address=("127.0.0.1", int(port)))
    await asyncio.wait_for(bot.online, SETUP_LIMIT_SECONDS)
    await asyncio.wait_for(
        befriend(user_jid, os.environ["DEMO_USER_PASSWORD"], cafile, bot, int(port)),
        SETUP_LIMIT_SECONDS)
    bot.greeting = True
    print("ready", flush=True)
    await bot.disconnected


if __name__ == "__main__":
    asyncio.run(main())
