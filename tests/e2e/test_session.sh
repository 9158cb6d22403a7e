#!/usr/bin/env bash
# The end of the log-on as Linux delivers it (SIGTERM) ends the real program with exit code 0
# without the close path: no window settings are written, but the teardown still writes the
# customisation file.
. "$(dirname "$0")/lib.sh"

app=$APP_DIR

start_display wm
start_main_window "$app"
kill -TERM "$APP_PID"
wait_for_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
[ -f "$app/teskmail.dat" ] || fail "the teardown did not write teskmail.dat"
if [ -f "$STORE" ] && grep -q '"WinState"' "$STORE"; then
    fail "the window settings were written: $(cat "$STORE")"
fi
echo PASS
