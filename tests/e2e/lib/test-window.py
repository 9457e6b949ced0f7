#!/usr/bin/python3
# A plain window for the tests: it says when it is mapped and where it is clicked, and goes full
# screen or back on command. One JSON object a line on stdout; commands one a line on stdin:
# "fullscreen", "unfullscreen", "present".
#   test-window.py X Y WIDTH HEIGHT
import json
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402


def say(message):
    sys.stdout.write(json.dumps(message) + "\n")
    sys.stdout.flush()


def main():
    x, y, width, height = (int(v) for v in sys.argv[1:5])
    window = Gtk.Window(title="pelu-test-window")
    window.set_default_size(width, height)
    window.move(x, y)
    window.add_events(0x100 | 0x200)  # button press and release
    window.connect("map-event", lambda *_: say({"event": "mapped"}))
    window.connect("button-press-event", lambda _w, e: say({"event": "button", "x": int(e.x_root), "y": int(e.y_root)}))
    window.connect("window-state-event", lambda _w, e: say({"event": "state", "fullscreen": bool(e.new_window_state & 16)}))
    window.connect("destroy", Gtk.main_quit)

    def on_input(source, _condition):
        line = source.readline()
        if not line:
            Gtk.main_quit()
            return False
        command = line.strip()
        if command == "fullscreen":
            window.fullscreen()
        elif command == "unfullscreen":
            window.unfullscreen()
        elif command == "present":
            window.present()
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
