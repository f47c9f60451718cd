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


def find_role(node, role):
    for child in node:
        if child is None:
            continue
        if child.getRoleName() == role:
            return child
        found = find_role(child, role)
        if found is not None:
            return found
    return None


def find_named(node, name, role=None):
    for child in node:
        if child is None:
            continue
        if child.name == name and (role is None or child.getRoleName() == role):
            return child
        found = find_named(child, name, role)
        if found is not None:
            return found
    return None


def main():
    pid, title, command = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    window = find_window(pid, title)
    if window is None:
        return 1
    if command == "size":
        extents = window.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
        print(extents.width, extents.height)
        return 0
    if command == "menubar":
        bar = find_role(window, "menu bar")
        if bar is None:
            return 1
        # Qt's window coordinates give no true size; the desktop's do.
        print(bar.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).height)
        return 0
    # An edit box is named after its caption, so the caption itself is passed over.
    control = find_named(window, sys.argv[4], "text" if command in ("text", "box") else None)
    if control is None:
        return 1
    if command == "box":
        extents = control.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        print(extents.width, extents.height)
        return 0
    if command == "text":
        print(control.queryText().getText(0, -1))
        return 0
    if command == "press":
        # A menu item that opens a modal box answers only once the box closes; the press itself
        # has happened by then, so a late answer is not waited for.
        try:
            control.queryAction().doAction(0)
        except Exception:
            pass
        return 0
    return 2


if __name__ == "__main__":
    sys.exit(main())
