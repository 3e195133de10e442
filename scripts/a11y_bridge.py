#!/usr/bin/python3
"""Points a private D-Bus session at an existing accessibility bus.

An instance that runs in a D-Bus session of its own (the phone instance of run_app.sh, for its own
keyring) would otherwise be invisible to the screen reader of the user's session: applications
find the accessibility bus by asking the service "org.a11y.Bus" of their session bus. This serves
that service in the private session, answering the address of the user's accessibility bus and
that accessibility is on, as the session's own accessibility launcher does.

    a11y_bridge.py <accessibility bus address>

It prints "ready" once the name is owned and runs until its session bus goes away.
"""

import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

INTERFACES = """
<node>
  <interface name="org.a11y.Bus">
    <method name="GetAddress"><arg type="s" name="address" direction="out"/></method>
  </interface>
  <interface name="org.a11y.Status">
    <property name="IsEnabled" type="b" access="readwrite"/>
    <property name="ScreenReaderEnabled" type="b" access="readwrite"/>
  </interface>
</node>
"""


def main():
    if len(sys.argv) != 2 or not sys.argv[1].startswith("unix:"):
        print("usage: a11y_bridge.py <unix:... accessibility bus address>", file=sys.stderr)
        return 2
    address = sys.argv[1]
    loop = GLib.MainLoop()
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACES)

    def on_call(conn, sender, path, iface, method, params, invocation):
        if iface == "org.a11y.Bus" and method == "GetAddress":
            invocation.return_value(GLib.Variant("(s)", (address,)))
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def on_get(conn, sender, path, iface, prop):
        if prop == "IsEnabled":
            return GLib.Variant("b", True)
        if prop == "ScreenReaderEnabled":
            return GLib.Variant("b", False)
        return None

    def on_set(conn, sender, path, iface, prop, value):
        return False  # the state follows the user's session, not this one

    def on_bus(conn, name):
        for iface in node.interfaces:
            conn.register_object("/org/a11y/bus", iface, on_call, on_get, on_set)

    def on_name(conn, name):
        print("ready", flush=True)

    def on_lost(conn, name):
        loop.quit()

    Gio.bus_own_name(Gio.BusType.SESSION, "org.a11y.Bus", Gio.BusNameOwnerFlags.NONE, on_bus, on_name, on_lost)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
