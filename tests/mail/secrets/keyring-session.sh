#!/bin/sh
# Runs a command beside an unlocked gnome-keyring (Secret Service), headless.
# Usage: dbus-run-session -- keyring-session.sh COMMAND...  (with HOME and XDG_* pointing at a
# throw-away directory: the login keyring is created there, unlocked with a throw-away password: an empty one makes
# gnome-keyring ask a prompter, which a headless session does not have).
set -e
[ -n "$DBUS_SESSION_BUS_ADDRESS" ] || { echo "keyring-session.sh: no D-Bus session" >&2; exit 2; }
out=$(printf 'throw-away' | gnome-keyring-daemon --unlock --components=secrets --daemonize)
eval "$out"
export GNOME_KEYRING_CONTROL
set +e
"$@"
rc=$?
[ -n "$GNOME_KEYRING_PID" ] && kill "$GNOME_KEYRING_PID" 2>/dev/null
exit $rc
