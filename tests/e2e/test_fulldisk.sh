#!/usr/bin/env bash
# A run that cannot write its customisation file (the file size limit stands in for a full
# disk) says "Unable to save settings" after its windows have gone, keeps the old file whole
# and still ends with exit code 0.
. "$(dirname "$0")/lib.sh"

app=$APP_DIR
file=$app/teskmail.dat
# The window settings of a maximised window (about 120 bytes) fit under the limit, so the
# close goes through; the customisation file (over 400 bytes) does not.
limit=256

# Starts the program beside its customisation file with the file size limit; its output goes
# to a pipe, which the limit does not touch.
start_limited() {
    (cd "$app" && exec prlimit --fsize="$limit" -- "$BIN") > >(cat >"$WORK/limited.log") 2>&1 &
    APP_PID=$!
    PIDS+=($APP_PID)
}

start_display wm

# A first run without the limit leaves the file to keep.
start_main_window "$app"
wmctrl -c "Tesk - Vadederar"
wait_for_exit
[ "$EXIT_CODE" = 0 ] || fail "first run: exit code $EXIT_CODE"
[ -f "$file" ] || fail "no teskmail.dat after the first run"
[ "$(stat -c %s "$file")" -gt "$limit" ] || fail "teskmail.dat would fit under the limit"
cp "$file" "$WORK/before.dat"
rm -f "$STORE"

start_limited
main=$(wait_for_window "Tesk - Vadederar") || fail "no main window under the file size limit"
sleep 0.5
wmctrl -c "Tesk - Vadederar"

# The box comes once the main window is destroyed, under the program's title.
box=
for _ in $(seq 100); do
    kill -0 "$APP_PID" 2>/dev/null || break
    candidate=$(xdotool search --onlyvisible --name '^Tesk - Vadederar$' 2>/dev/null | head -n 1)
    if [ -n "$candidate" ] && [ "$candidate" != "$main" ]; then
        box=$candidate
        break
    fi
    sleep 0.1
done
[ -n "$box" ] || fail "no message box; the program $(kill -0 "$APP_PID" 2>/dev/null &&
    echo still runs || echo ended)"
xwininfo -id "$main" >/dev/null 2>&1 && fail "the main window still exists beside the box"
xprop -id "$box" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DIALOG ||
    fail "the window is no message box: $(xprop -id "$box" _NET_WM_WINDOW_TYPE)"
read -r width height < <(xwininfo -id "$box" |
    sed -n 's/.*Width: *//p; s/.*Height: *//p' | tr '\n' ' ')
[ "$width" -lt 600 ] && [ "$height" -lt 300 ] || fail "box of ${width}x$height"
sleep 0.3
xdotool windowactivate --sync "$box" key Return

wait_for_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
cmp -s "$file" "$WORK/before.dat" || fail "teskmail.dat changed"
leftovers=$(ls -A "$app" | grep -vx -e teskmail -e teskmail.dat)
[ -z "$leftovers" ] || fail "left beside the executable: $leftovers"
# The limit let the window settings through: only the customisation file failed.
grep -q '"WinState"' "$STORE" || fail "the window settings were not written"
echo PASS
