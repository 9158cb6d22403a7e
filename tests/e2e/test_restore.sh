#!/usr/bin/env bash
# A window stored maximised, with normal bounds 700 × 500 at (50, 60), starts maximised, and
# restoring it gives exactly those bounds; the close then stores them unchanged. Repeated over
# many starts (set RESTORE_STARTS), since a window manager answering late shows up only now
# and then, and run under load when LOAD_LOOPS busy loops are asked for.
. "$(dirname "$0")/lib.sh"

starts=${RESTORE_STARTS:-20}
expected="50 60 700 500"

is_maximised() {
    xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED_VERT
}

loads=()
for _ in $(seq "${LOAD_LOOPS:-0}"); do
    (while :; do :; done) &
    loads+=($!)
done
PIDS+=("${loads[@]}")

start_display wm
seed_window_settings 700 500 50 60
sed -i 's/"WinState"="0"/"WinState"="2"/' "$STORE"
for start in $(seq "$starts"); do
    start_program
    window=$(wait_for_window "Tesk - Vadederar") || fail "start $start: no main window"
    for _ in $(seq 100); do is_maximised "$window" && break; sleep 0.1; done
    is_maximised "$window" || fail "start $start: the window did not open maximised"
    wmctrl -i -r "$window" -b remove,maximized_vert,maximized_horz
    for _ in $(seq 100); do is_maximised "$window" || break; sleep 0.1; done
    restored=$(settled_outer_geometry "$window")
    [ "$restored" = "$expected" ] ||
        fail "start $start: restored to '$restored', not '$expected'; store: $(cat "$STORE")"
    # Maximised again and closed so: the store keeps the normal bounds as they were.
    wmctrl -i -r "$window" -b add,maximized_vert,maximized_horz
    for _ in $(seq 100); do is_maximised "$window" && break; sleep 0.1; done
    wmctrl -i -c "$window"
    wait_for_exit
    [ "$EXIT_CODE" = 0 ] || fail "start $start: exit code $EXIT_CODE"
    for pair in Width=700 Heigth=500 Left=50 Top=60 WinState=2; do
        grep -qx "\"${pair%%=*}\"=\"${pair#*=}\"" "$STORE" ||
            fail "start $start: store lacks $pair: $(cat "$STORE")"
    done
done
echo "PASS ($starts starts)"
