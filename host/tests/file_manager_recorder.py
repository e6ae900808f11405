#!/usr/bin/python3
"""Stands in for the desktop's file manager on the session bus: owns
org.freedesktop.FileManager1 and appends the URIs of every ShowItems call, one JSON list a line,
to the file given as the first argument. Prints "ready" once the name is owned."""
import json
import sys

from gi.repository import Gio, GLib

INTERFACE = """<node><interface name="org.freedesktop.FileManager1">
  <method name="ShowItems"><arg type="as" name="uris" direction="in"/>
    <arg type="s" name="startup_id" direction="in"/></method>
</interface></node>"""


def main():
    record = sys.argv[1]
    interface = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]

    def on_call(connection, sender, path, name, method, parameters, invocation):
        uris, _startup = parameters.unpack()
        with open(record, "a") as out:
            out.write(json.dumps(uris) + "\n")
        invocation.return_value(None)

    def on_bus(connection, name):
        connection.register_object("/org/freedesktop/FileManager1", interface, on_call, None, None)

    def on_name(connection, name):
        print("ready", flush=True)

    Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.FileManager1",
                     Gio.BusNameOwnerFlags.NONE, on_bus, on_name, lambda *args: sys.exit(1))
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
