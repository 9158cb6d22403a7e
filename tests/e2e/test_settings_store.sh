#!/usr/bin/env bash
# How the real program keeps its window settings: a close writes the eight values with one
# replacement of Mailer.reg; a close whose write fails says so with the first value's name in
# a box that shows its whole title and offers no minimise or maximise, and keeps the old file
# whole; leftovers of a killed save are cleared by the next start; a closed terminal (SIGHUP)
# ends the program as the session's end does; without a display it ends with a message and
# exit code 1; at 120 dpi the stored bounds are screen pixels.
. "$(dirname "$0")/lib.sh"

# Waits up to 10 s for a condition given as a command.
wait_until() {
    for _ in $(seq 100); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

start_display wm
config=$(dirname "$STORE")

# --- No display: a plain message and exit code 1, not an abort.
message=$(env -u DISPLAY -u WAYLAND_DISPLAY "$BIN" 2>&1 >/dev/null)
code=$?
[ "$code" = 1 ] || fail "without a display the exit code is $code, not 1"
grep -q 'DISPLAY' <<<"$message" && grep -q 'экран' <<<"$message" ||
    fail "without a display the message was: $message"

# --- Leftovers of a killed save: temporary files and a lock whose holder has gone.
seed_window_settings 640 480 120 90
sed -i 's/^"WinState"/"Marker"="kept"\n&/' "$STORE"
stored_before=$(cat "$STORE")
printf 'partial' >"$STORE.Ab12Cd"
printf 'partial' >"$APP_DIR/teskmail.dat.Qw34Er"
touch -d '-2 minutes' "$STORE.Ab12Cd" "$APP_DIR/teskmail.dat.Qw34Er"
dead=$(sh -c 'echo $$')
printf '%s\nteskmail\n%s\n' "$dead" "$(hostname)" >"$STORE.lock"
touch -d '-2 minutes' "$STORE.lock"

# --- One replacement per close, traced.
(cd "$WORK" && exec strace -f -qq -y -e trace=rename,renameat,renameat2,fsync,fdatasync \
    -o "$WORK/trace" "$BIN") >"$WORK/program.log" 2>&1 &
APP_PID=$!
PIDS+=($APP_PID)
window=$(wait_for_window "Tesk - Vadederar") || fail "no main window"
wait_until test ! -e "$STORE.Ab12Cd" || fail "the stale temporary file of the store is still there"
wait_until test ! -e "$STORE.lock" || fail "the stale lock of the store is still there"
wait_until test ! -e "$APP_DIR/teskmail.dat.Qw34Er" ||
    fail "the stale temporary file of teskmail.dat is still there"
[ "$(cat "$STORE")" = "$stored_before" ] || fail "the store changed at start: $(cat "$STORE")"
opened=$(settled_outer_geometry "$window")
wmctrl -i -c "$window"
wait_for_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
replacements=$(grep -cE 'rename\(".*/Mailer\.reg\.[A-Za-z0-9]{6}", ".*/Mailer\.reg"\)' "$WORK/trace")
# The lock's own only: two when the stale lock is taken over at the start, one at the close.
syncs=$(grep -cE 'f(data)?sync\([0-9]+<[^>]*/Mailer\.reg' "$WORK/trace")
echo "run with one close: Mailer.reg replaced $replacements times, $syncs fsyncs of its files"
[ "$replacements" = 1 ] || fail "Mailer.reg was replaced $replacements times: $(grep Mailer "$WORK/trace")"
[ "$syncs" -le 3 ] || fail "$syncs fsyncs of Mailer.reg's files: $(grep Mailer "$WORK/trace")"
read -r left top width height <<<"$opened"
for pair in "Width=$width" "Heigth=$height" "Left=$left" "Top=$top" "WinState=0" "Marker=kept"; do
    grep -qx "\"${pair%%=*}\"=\"${pair#*=}\"" "$STORE" || fail "store lacks $pair: $(cat "$STORE")"
done

# --- A close whose write fails (the file size limit stands in for a full disk): the first
# value's message in a box; the old file whole. The store is made larger than the limit.
sed -i "s/^\"Marker\"=.*/\"Marker\"=\"$(printf 'x%.0s' $(seq 300))\"/" "$STORE"
stored_before=$(cat "$STORE")
(cd "$WORK" && exec prlimit --fsize=256 -- "$BIN") > >(cat >"$WORK/limited.log") 2>&1 &
APP_PID=$!
PIDS+=($APP_PID)
window=$(wait_for_window "Tesk - Vadederar") || fail "no main window under the file size limit"
sleep 0.5
wmctrl -i -c "$window"
box=
for _ in $(seq 100); do
    box=$(xdotool search --onlyvisible --name '^Tesk - Vadederar$' | grep -vx "$window" | head -n 1)
    [ -n "$box" ] && break
    sleep 0.1
done
[ -n "$box" ] || fail "no message box after a failed save"
sleep 0.3
read -r bl bt bw bh <<<"$(outer_geometry "$box")"
import -window root -crop "${bw}x${bh}+${bl}+${bt}" +repage "$SHOTS/message-box-failed-save.png" ||
    fail "screenshot of the box"
if [ "${TESK_UPDATE_SCREENSHOTS:-0}" = 1 ] && [ -n "${TESK_SCREENSHOTS:-}" ]; then
    cp "$SHOTS/message-box-failed-save.png" "$TESK_SCREENSHOTS/"
fi
# The title is drawn in the window manager's bold face beside its buttons: the box is at
# least as wide as that text and three title bar buttons.
title_width=$(convert -font DejaVu-Sans-Bold -pointsize 8 -density 96 label:"Tesk - Vadederar" \
    -format %w info:)
read -r _ _ box_width _ <<<"$(outer_geometry "$box")"
button=$(xprop -id "$box" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | cut -d, -f3 | tr -d ' ')
[ "$box_width" -ge $((title_width + 3 * button + 20)) ] ||
    fail "the box is $box_width wide, its title needs $((title_width + 3 * button + 20))"
allowed=$(xprop -id "$box" _NET_WM_ALLOWED_ACTIONS)
grep -q MAXIMIZE <<<"$allowed" && fail "the box can be maximised: $allowed"
motif=$(xprop -id "$box" _MOTIF_WM_HINTS | sed -n 's/.*= //p')
IFS=', ' read -r _ functions decorations _ <<<"$motif"
[ $((functions & 0x18)) = 0 ] && [ $((decorations & 0x60)) = 0 ] ||
    fail "the box asks for minimise or maximise: $motif"
[ "$(cat "$STORE")" = "$stored_before" ] || fail "a failed save changed the store: $(cat "$STORE")"
left=$(ls -A "$config" | grep -vx 'Mailer\.reg')
[ -z "$left" ] || fail "a failed save left files: $left"
xdotool windowactivate --sync "$box" key Return
for _ in $(seq 50); do xwininfo -id "$box" 2>/dev/null | grep -q IsViewable || break; sleep 0.1; done
# The close ended with the error: the program runs on, its window open.
kill -0 "$APP_PID" 2>/dev/null || fail "the program ended after a failed save"
xwininfo -id "$window" | grep -q IsViewable || fail "the main window closed after a failed save"
kill -KILL "$APP_PID"
wait "$APP_PID" 2>/dev/null
sed -i '/^"Marker"/d' "$STORE"

# --- SIGHUP: the session's end, with teardown and teskmail.dat, without the close path.
rm -f "$APP_DIR/teskmail.dat"
stored_before=$(cat "$STORE")
start_main_window
kill -HUP "$APP_PID"
wait_for_exit
[ "$EXIT_CODE" = 0 ] || fail "SIGHUP ended the program with exit code $EXIT_CODE"
[ -s "$APP_DIR/teskmail.dat" ] || fail "SIGHUP ended the program without writing teskmail.dat"
[ "$(cat "$STORE")" = "$stored_before" ] || fail "SIGHUP ran the close path"

# --- 120 dpi: the stored bounds are screen pixels, read and written.
xrdb -merge <<<"Xft.dpi: 120"
seed_window_settings 700 500 233 90
start_main_window
geometry=$(settled_outer_geometry "$MAIN_WINDOW")
[ "$geometry" = "233 90 700 500" ] || fail "at 120 dpi the window opened at '$geometry'"
wmctrl -i -c "$MAIN_WINDOW"
wait_for_exit
for pair in Width=700 Heigth=500 Left=233 Top=90; do
    grep -qx "\"${pair%%=*}\"=\"${pair#*=}\"" "$STORE" || fail "at 120 dpi the store lacks $pair"
done
echo PASS
