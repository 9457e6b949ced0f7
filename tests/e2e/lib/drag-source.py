#!/usr/bin/python3
# A file manager's part in a drag, for the tests: a small window that offers what it holds as a drag
# source, as a file manager offers the files it shows. It says when it is mapped and how each drag ended,
# one JSON object a line on stdout:
#   {"event": "mapped"}
#   {"event": "ended", "succeeded": true|false, "action": "copy"|"move"|"link"|"none"}
# A drag that failed (no target took it, or the target refused the drop) is never "succeeded".
#   drag-source.py X Y uris URI...    offers text/uri-list
#   drag-source.py X Y text TEXT      offers text/plain alone
import json
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

ACTIONS = {
    Gdk.DragAction(0): "none",
    Gdk.DragAction.COPY: "copy",
    Gdk.DragAction.MOVE: "move",
    Gdk.DragAction.LINK: "link",
}


def say(message):
    sys.stdout.write(json.dumps(message) + "\n")
    sys.stdout.flush()


def main():
    x, y = int(sys.argv[1]), int(sys.argv[2])
    kind, items = sys.argv[3], sys.argv[4:]
    window = Gtk.Window(title="pelu-drag-source")
    window.set_default_size(160, 120)
    window.move(x, y)
    box = Gtk.EventBox()
    box.add(Gtk.Label(label="drag me"))
    window.add(box)
    targets = Gtk.TargetList.new([])
    if kind == "uris":
        targets.add_uri_targets(0)
    else:
        targets.add_text_targets(0)
    # As a file manager offers its files: copy, move or link, the target's choice.
    actions = Gdk.DragAction.COPY | Gdk.DragAction.MOVE | Gdk.DragAction.LINK
    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], actions)
    box.drag_source_set_target_list(targets)

    def on_get(_widget, _context, data, _info, _time):
        if kind == "uris":
            data.set_uris(items)
        else:
            data.set_text(items[0], -1)

    failed = []

    def on_failed(_widget, _context, result):
        failed.append(result)
        return True  # no animation back to the source

    def on_end(_widget, context):
        action = context.get_selected_action()
        succeeded = not failed and Gdk.drag_drop_succeeded(context)
        failed.clear()
        say({"event": "ended", "succeeded": bool(succeeded), "action": ACTIONS.get(action, str(action))})

    box.connect("drag-data-get", on_get)
    box.connect("drag-failed", on_failed)
    box.connect("drag-end", on_end)
    window.connect("map-event", lambda *_: say({"event": "mapped"}))
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
