#!/usr/bin/python3
# A status area for the tests: owns org.kde.StatusNotifierWatcher on the session bus, keeps the items
# that register, and opens and clicks their menus through com.canonical.dbusmenu as a panel would.
#
# One JSON object a line on stdout for each registration ({"event": "registered", ...}) and for each
# answer; commands come one JSON object a line on stdin, each with a "seq" the answer repeats:
#   {"seq": 1, "cmd": "item"}            the newest item's properties (IconName, Menu, ...)
#   {"seq": 2, "cmd": "open"}            AboutToShow on the menu's root, then its layout as a list, each
#                                        entry with the id of the submenu it is in (0: the menu itself)
#   {"seq": 3, "cmd": "click", "id": 7}  a click on a menu item
import json
import sys
import time

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
PROPERTIES = "org.freedesktop.DBus.Properties"


def say(message):
    sys.stdout.write(json.dumps(message, ensure_ascii=False) + "\n")
    sys.stdout.flush()


def plain(value):
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Int16, dbus.Int32, dbus.Int64, dbus.UInt16, dbus.UInt32, dbus.UInt64, dbus.Byte)):
        return int(value)
    if isinstance(value, (dbus.String, dbus.ObjectPath)):
        return str(value)
    if isinstance(value, dbus.Dictionary):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(v) for v in value]
    return value


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.bus = bus
        self.items = []

    @dbus.service.method(WATCHER, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # An item names either its object path (on the caller's connection) or a bus name of its own.
        if service.startswith("/"):
            name, path = sender, service
        else:
            name, path = service, "/StatusNotifierItem"
        self.items.append((name, path))
        self.StatusNotifierItemRegistered(name + path)
        bus_daemon = self.bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
        pid = int(bus_daemon.GetConnectionUnixProcessID(sender, dbus_interface="org.freedesktop.DBus"))
        say({"event": "registered", "service": name, "path": path, "pid": pid})

    @dbus.service.method(WATCHER, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {
            "RegisteredStatusNotifierItems": dbus.Array([n + p for n, p in self.items], signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }


def layout_items(node, out, parent=0):
    item_id, properties, children = node
    entry = {"id": int(item_id), "parent": parent}
    entry.update(plain(properties))
    if item_id != 0:
        out.append(entry)
    for child in children:
        layout_items(child, out, int(item_id))
    return out


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus)
    # Claimed after the object exists, so no caller finds the name without it.
    _name = dbus.service.BusName(WATCHER, bus, do_not_queue=True)

    def item_properties():
        name, path = watcher.items[-1]
        return plain(bus.get_object(name, path).GetAll(ITEM, dbus_interface=PROPERTIES))

    def menu():
        name, _ = watcher.items[-1]
        return dbus.Interface(bus.get_object(name, item_properties()["Menu"]), MENU)

    def answer(command):
        if not watcher.items:
            raise RuntimeError("no item has registered")
        if command["cmd"] == "item":
            return item_properties()
        if command["cmd"] == "open":
            menu().AboutToShow(dbus.Int32(0))
            _revision, root = menu().GetLayout(dbus.Int32(0), dbus.Int32(-1), dbus.Array([], signature="s"))
            return layout_items(root, [])
        if command["cmd"] == "click":
            menu().Event(dbus.Int32(command["id"]), "clicked", dbus.Int32(0), dbus.UInt32(int(time.time())))
            return None
        raise RuntimeError("unknown command " + command["cmd"])

    def on_input(source, _condition):
        line = source.readline()
        if not line:
            loop.quit()
            return False
        command = json.loads(line)
        try:
            say({"seq": command["seq"], "ok": True, "value": answer(command)})
        except Exception as error:  # every failure goes back to the test as text
            say({"seq": command["seq"], "ok": False, "error": str(error)})
        return True

    loop = GLib.MainLoop()
    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
    say({"event": "ready"})
    loop.run()


if __name__ == "__main__":
    main()
