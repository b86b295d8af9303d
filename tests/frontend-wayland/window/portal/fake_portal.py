#!/usr/bin/python3
"""A stand-in for the desktop portal's file chooser, on the test's own session bus.

Owns org.freedesktop.portal.Desktop, answers OpenFile and SaveFile and logs every call
(Close included) as one JSON line; prints {"ready": ...} once it owns the name.

  --code N      the Response code (default 0)
  --uri U       a URI of the Response's "uris" (repeatable; none: no "uris" entry)
  --reply R     path (the request path), moved (another path, answered there) or error
  --hold        send no Response: the chooser stays open until closed
  --forge       a second connection sends a Response for file:///tmp/forged first
"""
import argparse
import json
import os
import sys

import dbus
import dbus.lowlevel
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

BUS_NAME = "org.freedesktop.portal.Desktop"
OBJECT = "/org/freedesktop/portal/desktop"
CHOOSER = "org.freedesktop.portal.FileChooser"
REQUEST = "org.freedesktop.portal.Request"


def signature(value):
    if isinstance(value, dbus.Boolean):
        return "b"
    if isinstance(value, dbus.Byte):
        return "y"
    if isinstance(value, dbus.UInt32):
        return "u"
    if isinstance(value, dbus.Int32):
        return "i"
    if isinstance(value, dbus.ObjectPath):
        return "o"
    if isinstance(value, str):
        return "s"
    if isinstance(value, dbus.Dictionary):
        return "a{%s}" % value.signature
    if isinstance(value, dbus.Array):
        return "a" + str(value.signature)
    if isinstance(value, dbus.Struct):
        return "(" + "".join(signature(v) for v in value) + ")"
    return "?"


def plain(value):
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Array, dbus.Struct)):
        return [plain(v) for v in value]
    if isinstance(value, dbus.Dictionary):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, str):
        return str(value)
    if isinstance(value, int):
        return int(value)
    return repr(value)


def log(record):
    print(json.dumps(record, separators=(",", ":")), flush=True)


class Request(dbus.service.Object):
    @dbus.service.signal(REQUEST, signature="ua{sv}")
    def Response(self, response, results):
        pass

    @dbus.service.method(REQUEST, in_signature="", out_signature="")
    def Close(self):
        log({"method": "Close", "path": str(self.__dbus_object_path__)})
        self.remove_from_connection()


class FileChooser(dbus.service.Object):
    def __init__(self, bus, settings):
        super().__init__(bus, OBJECT)
        self.bus = bus
        self.settings = settings
        self.forger = None
        self.requests = []

    def answer(self, method, sender, parent, title, options):
        log({"method": method, "parent": str(parent), "title": str(title),
             "options": [[str(k), signature(v), plain(v)] for k, v in options.items()]})
        if self.settings.reply == "error":
            raise dbus.exceptions.DBusException("refused", name="org.freedesktop.portal.Error.NotAllowed")
        who = sender[1:].replace(".", "_")
        token = str(options.get("handle_token", "t"))
        if self.settings.reply == "moved":
            token = "moved" + str(len(self.requests) + 1)
        path = "%s/request/%s/%s" % (OBJECT, who, token)
        request = Request(self.bus, path)
        self.requests.append(request)
        if not self.settings.hold:
            if self.settings.forge:
                GLib.idle_add(self.forge, path, str(sender))
            # A moved answer waits until the caller has had time to follow it there.
            delay = 300 if self.settings.reply == "moved" else 100 if self.settings.forge else 0
            GLib.timeout_add(delay, self.respond, request)
        return dbus.ObjectPath(path)

    def results(self, uris):
        entries = {}
        if uris:
            entries["uris"] = dbus.Array(uris, signature="s")
        return dbus.Dictionary(entries, signature="sv")

    def respond(self, request):
        request.Response(dbus.UInt32(self.settings.code), self.results(self.settings.uri))
        return False

    def forge(self, path, destination):
        if self.forger is None:
            self.forger = dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])
        for target in (destination, None):
            message = dbus.lowlevel.SignalMessage(path, REQUEST, "Response")
            message.append(dbus.UInt32(0), self.results(["file:///tmp/forged"]), signature="ua{sv}")
            if target is not None:
                message.set_destination(target)
            self.forger.send_message(message)
        self.forger.flush()
        return False

    @dbus.service.method(CHOOSER, in_signature="ssa{sv}", out_signature="o", sender_keyword="sender")
    def OpenFile(self, parent, title, options, sender=None):
        return self.answer("OpenFile", sender, parent, title, options)

    @dbus.service.method(CHOOSER, in_signature="ssa{sv}", out_signature="o", sender_keyword="sender")
    def SaveFile(self, parent, title, options, sender=None):
        return self.answer("SaveFile", sender, parent, title, options)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--code", type=int, default=0)
    parser.add_argument("--uri", action="append", default=[])
    parser.add_argument("--reply", choices=["path", "moved", "error"], default="path")
    parser.add_argument("--hold", action="store_true")
    parser.add_argument("--forge", action="store_true")
    settings = parser.parse_args()

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    chooser = FileChooser(bus, settings)  # noqa: F841 (kept alive)
    name = dbus.service.BusName(BUS_NAME, bus, do_not_queue=True)  # noqa: F841 (kept alive)
    log({"ready": BUS_NAME})
    GLib.MainLoop().run()


if __name__ == "__main__":
    sys.exit(main())
