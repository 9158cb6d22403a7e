#!/bin/bash
# Runs CMD... in a private D-Bus session with an unlocked gnome-keyring (a Secret Service), headless.
# Usage: keyring-session.sh CMD...   (point HOME and XDG_* at a temporary directory first)
if [ -z "${TESK_KEYRING_INNER:-}" ]; then
  TESK_KEYRING_INNER=1 exec dbus-run-session -- "$0" "$@"
fi
set -e
out=$(printf 'tesk-test-keyring' | gnome-keyring-daemon --unlock --components=secrets --daemonize)
eval "$out"   # GNOME_KEYRING_CONTROL, GNOME_KEYRING_PID
export GNOME_KEYRING_CONTROL
set +e
"$@"; rc=$?
kill "$GNOME_KEYRING_PID" 2>/dev/null
exit $rc
