#!/usr/bin/env python3
"""A stand-in for a desktop's access dialog: org.freedesktop.impl.portal.Access on a test's
private session bus, for the real xdg-desktop-portal to call.

The real portal asks its Access back end before it lets an application open the camera (its
Camera interface shows the dialog "Allow app to Use the Camera?"). This back end answers every
AccessDialog call with "allowed" at once, as a user clicking "Allow" would, and writes each call
to a record file, one JSON object a line, so a test can show that the portal did ask.

The portal finds it through a <name>.portal file naming the bus name below (see
browser_camera_test.py).
"""
import argparse
import json

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

BUS_NAME = "org.freedesktop.impl.portal.desktop.vhtest"
PORTAL_PATH = "/org/freedesktop/portal/desktop"
ACCESS = "org.freedesktop.impl.portal.Access"

parser = argparse.ArgumentParser()
parser.add_argument("--record", required=True)
parser.add_argument("--answer", choices=["allow", "deny"], default="allow")
args = parser.parse_args()

DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()


class Access(dbus.service.Object):
    @dbus.service.method(ACCESS, in_signature="osssssa{sv}", out_signature="ua{sv}")
    def AccessDialog(self, handle, app_id, parent_window, title, subtitle, body, options):
        with open(args.record, "a") as out:
            out.write(json.dumps({"method": "AccessDialog", "app_id": str(app_id),
                                  "title": str(title), "body": str(body)}) + "\n")
        # 0: the user allowed it; 1: the user cancelled.
        return dbus.UInt32(0 if args.answer == "allow" else 1), dbus.Dictionary({},
                                                                                signature="sv")


Access(bus, PORTAL_PATH)
# The name is taken last, so a caller that sees it can call at once.
name = dbus.service.BusName(BUS_NAME, bus)
GLib.MainLoop().run()
