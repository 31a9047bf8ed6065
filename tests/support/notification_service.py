"""A desktop notification service for tests: owns org.freedesktop.Notifications on the
session bus of DBUS_SESSION_BUS_ADDRESS and speaks JSON lines.

    notification_service.py [--markup]     --markup: it says it reads markup in bodies

stdout: {"ready": true} once the name is owned; then one line per call to Notify:
        {"id": N, "app": ..., "replaces": N, "icon": ..., "summary": ..., "body": ...,
         "actions": [...], "hints": {...}, "timeout": N}
stdin:  "click N"   emits ActionInvoked(N, "default") and NotificationClosed(N, 2)
It ends when stdin closes.
"""
import json
import sys

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>
"""
PATH = "/org/freedesktop/Notifications"
NAME = "org.freedesktop.Notifications"

markup = "--markup" in sys.argv[1:]
loop = GLib.MainLoop()
state = {"next": 1, "bus": None}


def say(record):
    sys.stdout.write(json.dumps(record) + "\n")
    sys.stdout.flush()


def call(connection, sender, path, interface, method, params, invocation):
    if method == "GetCapabilities":
        caps = ["actions", "body"] + (["body-markup"] if markup else [])
        invocation.return_value(GLib.Variant("(as)", (caps,)))
    elif method == "Notify":
        app, replaces, icon, summary, body, actions, hints, timeout = params.unpack()
        nid = replaces if replaces else state["next"]
        if not replaces:
            state["next"] += 1
        say({"id": nid, "app": app, "replaces": replaces, "icon": icon, "summary": summary,
             "body": body, "actions": actions, "hints": {k: str(v) for k, v in hints.items()},
             "timeout": timeout})
        invocation.return_value(GLib.Variant("(u)", (nid,)))
    elif method == "GetServerInformation":
        invocation.return_value(GLib.Variant("(ssss)", ("test", "pawpalio", "1", "1.2")))
    else:
        invocation.return_value(None)


def emit(name, signature, values):
    state["bus"].emit_signal(None, PATH, NAME, name, GLib.Variant(signature, values))


def command(channel, condition):
    line = sys.stdin.readline()
    if not line:
        loop.quit()
        return False
    words = line.split()
    if len(words) == 2 and words[0] == "click":
        nid = int(words[1])
        emit("ActionInvoked", "(us)", (nid, "default"))
        emit("NotificationClosed", "(uu)", (nid, 2))
    return True


def acquired(connection, name):
    say({"ready": True})


def bus_acquired(connection, name):
    state["bus"] = connection
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]
    connection.register_object(PATH, info, call, None, None)


Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, bus_acquired, acquired,
                 lambda c, n: loop.quit())
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, command)
loop.run()
