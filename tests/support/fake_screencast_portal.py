#!/usr/bin/env python3
"""A stand-in for xdg-desktop-portal's ScreenCast interface on a test's private session bus.

It answers CreateSession, SelectSources, Start and OpenPipeWireRemote the way the real portal
does (each call returns a request object whose Response signal carries the result), hands out
the PipeWire node given on the command line, and writes every call with its options to a record
file, one JSON object a line, so a test can check what the program asked for.
"""
import argparse
import json
import os
import socket

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

PORTAL_PATH = "/org/freedesktop/portal/desktop"
SCREENCAST = "org.freedesktop.portal.ScreenCast"

parser = argparse.ArgumentParser()
parser.add_argument("--node", type=int, required=True)
parser.add_argument("--source-type", type=int, default=1)
parser.add_argument("--position", default="")  # "x,y"; empty: not sent
parser.add_argument("--size", default="")  # "w,h"; empty: not sent
parser.add_argument("--types", type=int, default=3)
parser.add_argument("--restore-token", default="")
parser.add_argument("--answer", choices=["success", "cancel"], default="success")
parser.add_argument("--record", required=True)
args = parser.parse_args()

DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()


def record(method, options):
    plain = {str(k): (int(v) if isinstance(v, (dbus.UInt32, dbus.Int32, dbus.Boolean)) else str(v))
             for k, v in options.items()}
    with open(args.record, "a") as out:
        out.write(json.dumps({"method": method, "options": plain}) + "\n")


def pair(text):
    a, b = text.split(",")
    return dbus.Struct((dbus.Int32(int(a)), dbus.Int32(int(b))), signature="ii")


class Request(dbus.service.Object):
    @dbus.service.signal("org.freedesktop.portal.Request", signature="ua{sv}")
    def Response(self, response, results):
        pass

    @dbus.service.method("org.freedesktop.portal.Request")
    def Close(self):
        self.remove_from_connection()


class Session(dbus.service.Object):
    @dbus.service.method("org.freedesktop.portal.Session")
    def Close(self):
        record("Session.Close", {})
        self.remove_from_connection()

    @dbus.service.signal("org.freedesktop.portal.Session", signature="a{sv}")
    def Closed(self, details):
        pass


sessions = {}


def request_path(sender, options):
    return "%s/request/%s/%s" % (PORTAL_PATH, sender[1:].replace(".", "_"),
                                 options["handle_token"])


def answer_later(path, results, answer=None):
    request = Request(bus, path)

    def send():
        code = 0 if (answer or args.answer) == "success" else 1
        request.Response(dbus.UInt32(code), dbus.Dictionary(results, signature="sv"))
        request.remove_from_connection()
        return False

    # After the call has returned, as the real portal answers once the dialog closes.
    GLib.timeout_add(20, send)
    return dbus.ObjectPath(path)


class Portal(dbus.service.Object):
    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss",
                         out_signature="v")
    def Get(self, interface, name):
        if interface == SCREENCAST and name == "AvailableSourceTypes":
            return dbus.UInt32(args.types)
        if interface == SCREENCAST and name == "AvailableCursorModes":
            return dbus.UInt32(1)
        if interface == SCREENCAST and name == "version":
            return dbus.UInt32(4)
        raise dbus.exceptions.DBusException("no such property",
                                            name="org.freedesktop.DBus.Error.InvalidArgs")

    @dbus.service.method(SCREENCAST, in_signature="a{sv}", out_signature="o",
                         sender_keyword="sender")
    def CreateSession(self, options, sender):
        record("CreateSession", options)
        handle = "%s/session/%s/%s" % (PORTAL_PATH, sender[1:].replace(".", "_"),
                                       options["session_handle_token"])
        sessions[handle] = Session(bus, handle)
        return answer_later(request_path(sender, options),
                            {"session_handle": dbus.String(handle)}, "success")

    @dbus.service.method(SCREENCAST, in_signature="oa{sv}", out_signature="o",
                         sender_keyword="sender")
    def SelectSources(self, session, options, sender):
        record("SelectSources", options)
        if session not in sessions:
            raise dbus.exceptions.DBusException("unknown session")
        return answer_later(request_path(sender, options), {})

    @dbus.service.method(SCREENCAST, in_signature="osa{sv}", out_signature="o",
                         sender_keyword="sender")
    def Start(self, session, parent, options, sender):
        record("Start", options)
        properties = {"source_type": dbus.UInt32(args.source_type)}
        if args.position:
            properties["position"] = pair(args.position)
        if args.size:
            properties["size"] = pair(args.size)
        streams = dbus.Array([dbus.Struct((dbus.UInt32(args.node),
                                           dbus.Dictionary(properties, signature="sv")),
                                          signature="ua{sv}")], signature="(ua{sv})")
        results = {"streams": streams}
        if args.restore_token:
            results["restore_token"] = dbus.String(args.restore_token)
        return answer_later(request_path(sender, options), results)

    @dbus.service.method(SCREENCAST, in_signature="oa{sv}", out_signature="h")
    def OpenPipeWireRemote(self, session, options):
        record("OpenPipeWireRemote", options)
        remote = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        remote.connect(os.path.join(os.environ["XDG_RUNTIME_DIR"], "pipewire-0"))
        fd = dbus.types.UnixFd(remote)
        remote.close()
        return fd


Portal(bus, PORTAL_PATH)
name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus)
open(args.record, "a").close()
with open(args.record + ".ready", "w") as ready:
    ready.write("ready\n")
GLib.MainLoop().run()
