#!/usr/bin/python3
"""Reads the program's accessibility tree over AT-SPI, as a screen reader does.

Usage: atspi_probe.py PID COMMAND [ARG]
  wait-app            until the program with that pid shows its menu bar
  wait-focused TEXT   until the menu entry with the keyboard focus reads TEXT ("" for none)
  menu TITLE          the entries of TITLE's open drop-down, one a line
  bar ROLE            the entries of the bar with that role ("menu bar", "tool bar")
  texts TITLE         the texts shown in the program's window TITLE (its labels), one a line
  entry-at TITLE ROW  the screen point (x y) of the entry ROW in TITLE's open drop-down
Every entry is printed as a screen reader puts it together: name, role, "unavailable" when
greyed, "expanded" when its drop-down is open, and the shortcut from its key binding.
Waits are bounded (10 s); on time-out the last thing seen goes to stderr and the exit code is 1.
"""
import sys
import time

import pyatspi

TIMEOUT = 10.0


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:  # an application going away while we look
            continue
    return None


def find(root, predicate, depth=0):
    """Depth-first, skipping the mail list's and the tree's many rows."""
    if root is None or depth > 12:
        return None
    try:
        if predicate(root):
            return root
        role = root.getRole()
        if role in (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE,
                    pyatspi.ROLE_LIST):
            return None
        children = list(root)
    except Exception:
        return None
    for child in children:
        found = find(child, predicate, depth + 1)
        if found is not None:
            return found
    return None


def bar(app, role_name):
    return find(app, lambda o: o.getRoleName() == role_name)


def accelerator(obj):
    try:
        action = obj.queryAction()
    except NotImplementedError:
        return ""
    if action.nActions == 0:
        return ""
    # "mnemonic;path;accelerator", as screen readers take it apart.
    parts = action.getKeyBinding(0).split(";")
    return parts[2] if len(parts) == 3 else parts[0]


def describe(obj):
    states = obj.getState()
    words = [obj.name, obj.getRoleName()]
    if obj.getRole() != pyatspi.ROLE_SEPARATOR and not states.contains(pyatspi.STATE_SENSITIVE):
        words.append("unavailable")
    if states.contains(pyatspi.STATE_EXPANDED):
        words.append("expanded")
    key = accelerator(obj)
    if key:
        words.append(key)
    return ", ".join(w for w in words if w)


def menu_entries(app):
    """The menu bar's titles and the entries of every drop-down open below them."""
    menubar = bar(app, "menu bar")
    if menubar is None:
        return []
    entries = []
    pending = list(menubar)
    while pending:
        entry = pending.pop(0)
        entries.append(entry)
        for menu in entry:
            pending.extend(menu)
    return entries


def focused_entry(app):
    for entry in menu_entries(app):
        if entry.getState().contains(pyatspi.STATE_FOCUSED):
            return entry
    return None


def shown_texts(root, texts, depth=0):
    """The names of the labels shown below root, in tree order."""
    if root is None or depth > 12:
        return
    try:
        if root.getRole() == pyatspi.ROLE_LABEL and root.getState().contains(pyatspi.STATE_SHOWING) \
                and root.name:
            texts.append(root.name)
        children = list(root)
    except Exception:
        return
    for child in children:
        shown_texts(child, texts, depth + 1)


def until(what, check):
    deadline = time.monotonic() + TIMEOUT
    last = None
    while time.monotonic() < deadline:
        try:
            ok, last = check()
        except Exception as error:  # the tree changing under us: look again
            ok, last = False, repr(error)
        if ok:
            return last
        time.sleep(0.05)
    sys.stderr.write(f"timed out waiting for {what}; last seen: {last}\n")
    sys.exit(1)


def main():
    pid = int(sys.argv[1])
    command = sys.argv[2]
    arg = sys.argv[3] if len(sys.argv) > 3 else None
    row = sys.argv[4] if len(sys.argv) > 4 else None

    def app_with_menu():
        app = application(pid)
        return (app is not None and bar(app, "menu bar") is not None), app

    app = until("the program's menu bar", app_with_menu)
    if command == "wait-app":
        return
    if command == "wait-focused":
        # The entry with the focus, read as a whole; "" waits until no menu entry has it.
        def check():
            entry = focused_entry(app)
            seen = describe(entry) if entry else ""
            return seen == arg, seen
        print(until(f"focus reading \"{arg}\"", check))
    elif command == "menu":
        def check():
            for entry in menu_entries(app):
                if entry.name == arg and entry.childCount == 1:
                    return True, [describe(row) for row in entry[0]]
            return False, None
        print("\n".join(until(f"the drop-down of {arg}", check)))
    elif command == "texts":
        def check():
            for window in app:
                if window is not None and window.name == arg:
                    texts = []
                    shown_texts(window, texts)
                    return bool(texts), texts
            return False, None
        print("\n".join(until(f"the window {arg}", check)))
    elif command == "entry-at":
        def check():
            for entry in menu_entries(app):
                if entry.name == arg and entry.childCount == 1:
                    for item in entry[0]:
                        if item.name == row:
                            box = item.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                            return box.width > 0, f"{box.x + box.width // 2} {box.y + box.height // 2}"
            return False, None
        print(until(f"the entry {row} of {arg}", check))
    elif command == "bar":
        print("\n".join(describe(entry) for entry in bar(app, arg)))
    else:
        sys.exit(f"unknown command {command}")


if __name__ == "__main__":
    main()
