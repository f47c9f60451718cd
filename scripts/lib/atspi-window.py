#!/usr/bin/python3
"""Reads a running program's window through AT-SPI, which works on X11 and Wayland alike.

Usage: atspi-window.py PID TITLE size         prints the window's width and height
       atspi-window.py PID TITLE menubar      prints its menu bar's height
       atspi-window.py PID TITLE box NAME     prints the width and height of the box called NAME
       atspi-window.py PID TITLE text NAME    prints the text of the box called NAME
       atspi-window.py PID TITLE press NAME   presses the control or menu item called NAME
Exits with status 1 when the program, the window (shown) or the control is not (yet) there.
"""
import sys

import pyatspi


def find_window(pid, title):
    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is None or app.get_process_id() != pid:
                continue
        except Exception:
            continue
        # Hidden windows stay in the tree.
        for window in app:
            if (window is not None and window.name == title
                    and window.getState().contains(pyatspi.STATE_SHOWING)):
                return window
    return None


def find(node, wanted):
    """The first descendant of node, depth first, for which wanted(child) holds."""
    for child in node:
        if child is None:
            continue
        if wanted(child):
            return child
        found = find(child, wanted)
        if found is not None:
            return found
    return None


def print_size(node, coords):
    extents = node.queryComponent().getExtents(coords)
    print(extents.width, extents.height)


def press(control):
    # A menu item that opens a modal box answers only once the box closes; the press itself has
    # happened by then, so a late answer is not waited for.
    try:
        control.queryAction().doAction(0)
    except Exception:
        pass


# What each command prints or does with the window, its menu bar or the control it names.
ACTIONS = {
    "size": lambda window: print_size(window, pyatspi.WINDOW_COORDS),
    # Qt's window coordinates give no true size; the desktop's do.
    "menubar": lambda bar: print(bar.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).height),
    "box": lambda box: print_size(box, pyatspi.DESKTOP_COORDS),
    "text": lambda box: print(box.queryText().getText(0, -1)),
    "press": press,
}


def main():
    pid, title, command = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    if command not in ACTIONS:
        return 2
    window = find_window(pid, title)
    if window is None:
        return 1
    if command == "size":
        node = window
    elif command == "menubar":
        node = find(window, lambda child: child.getRoleName() == "menu bar")
    else:
        # An edit box is named after its caption, so the caption itself is passed over.
        name, text_only = sys.argv[4], command in ("text", "box")
        node = find(window, lambda child: child.name == name
                    and (not text_only or child.getRoleName() == "text"))
    if node is None:
        return 1
    ACTIONS[command](node)
    return 0


if __name__ == "__main__":
    sys.exit(main())
