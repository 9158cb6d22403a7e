#!/usr/bin/env bash
# With stored window settings the real program opens at the stored outer geometry, and a
# close by Alt+F4 writes the new values back as text, in the order the program writes them.
. "$(dirname "$0")/lib.sh"

seed_window_settings 640 480 120 90

# Reads the window's outer geometry until two reads 0.3 s apart agree and differ from the
# given one: a loaded machine carries out a window manager's moves late.
settled_geometry() {
    local window=$1 before=$2 last="" now
    for _ in $(seq 30); do
        now=$(outer_geometry "$window")
        [ "$now" = "$last" ] && [ "$now" != "$before" ] && break
        last=$now
        sleep 0.3
    done
    echo "$now"
}

start_display wm
start_main_window
window=$MAIN_WINDOW
geometry=$(settled_geometry "$window" "")
[ "$geometry" = "120 90 640 480" ] || fail "opened at '$geometry', not '120 90 640 480'"

# The user moves the window; the close writes where it is.
xdotool windowmove "$window" 200 150
moved=$(settled_geometry "$window" "$geometry")
# Alt+F4 typed as the user types it reaches the window manager, which asks the window to close.
xdotool windowactivate --sync "$window"
xdotool key alt+F4
wait_for_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
read -r left top width height <<<"$moved"
for pair in "Width=$width" "Heigth=$height" "Left=$left" "Top=$top" "WinState=0" \
            "FileToolBarLeft=11" "FileToolBarTop=2" "FileToolBarVisible=1"; do
    grep -qx "\"${pair%%=*}\"=\"${pair#*=}\"" "$STORE" || fail "store lacks $pair: $(cat "$STORE")"
done
grep -q '"Height"' "$STORE" && fail "a value named Height was written"
# The values stand in the order the program first wrote them, as in a registry.
names=$(sed -n 's/^"\([^"]*\)"=.*/\1/p' "$STORE" | tr '\n' ' ')
expected="Width Heigth Left Top WinState FileToolBarLeft FileToolBarTop FileToolBarVisible "
[ "$names" = "$expected" ] || fail "values in the order '$names', not '$expected'"
echo PASS
