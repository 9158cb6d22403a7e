#!/usr/bin/env bash
# Usage data across runs of the real program started from its own directory: the first two
# runs show every drop-down entry; in the third, entries never picked are left out, drop-downs
# with only such entries open expanded at once, and "Помощь" (whose "О программе" was picked)
# ends with an expand button that shows the rest when clicked. Screenshots for the docs.
. "$(dirname "$0")/lib.sh"

APP=$APP_DIR
DAT=$APP/teskmail.dat

write_store() {
    seed_window_settings 783 540 0 0
}

start_display wm

# Left, top, width and height of a window on the screen.
geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                             /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}

# Sets x, y, w, h to the open drop-down's place: the program's visible window other than the
# main one.
measure_dropdown() {
    local id
    for id in $(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null); do
        [ "$id" = "$window" ] && continue
        read -r x y w h <<<"$(geometry "$id")"
        return 0
    done
    fail "$1"
}

# Title centres on the menu bar, in client coordinates.
declare -A TITLE=([file]=24 [mailbox]=69 [letter]=120 [service]=176 [help]=234)

open_menu() {
    xdotool mousemove --window "$window" "${TITLE[$1]}" 12 click 1
    sleep 0.5
}

close_menu() {
    xdotool key Escape
    sleep 0.3
}

# Sets HEIGHTS to the heights of the shell's four drop-downs, left to right.
measure_dropdowns() {
    local name
    HEIGHTS=()
    for name in file mailbox service help; do
        open_menu "$name"
        measure_dropdown "the $name drop-down did not open"
        HEIGHTS+=("$h")
        close_menu
    done
}

run_program() {
    write_store
    start_main_window "$APP"
    window=$MAIN_WINDOW
}

end_program() {
    wmctrl -c "Tesk - Vadederar" || fail "close request not delivered"
    wait_for_exit
    [ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
}

# Run 1: nothing is left out; the arrangement is written into the program's directory.
rm -f "$DAT"
run_program 1
measure_dropdowns
full=("${HEIGHTS[@]}")
end_program
[ -s "$DAT" ] || fail "run 1 wrote no teskmail.dat"

# Run 2: still nothing left out; "О программе" is picked from "Помощь".
run_program 2
measure_dropdowns
second=("${HEIGHTS[@]}")
[ "${second[*]}" = "${full[*]}" ] || fail "run 2 drop-downs differ: ${second[*]} vs ${full[*]}"
open_menu help
xdotool key Down Down Down Return
about=$(wait_for_window "О программе") || fail "the About dialog did not open"
wmctrl -c "О программе" || fail "cannot close the About dialog"
sleep 0.5
end_program

# Run 3: "Файл", "Ящик" and "Сервис" hold only entries never picked: they open expanded,
# as tall as before. "Помощь" shows "О программе" and the expand button only.
run_program 3
measure_dropdowns
third=("${HEIGHTS[@]}")
for i in 0 1 2; do
    [ "${third[$i]}" = "${full[$i]}" ] || fail "drop-down $i is not expanded at once: ${third[*]}"
done
[ "${third[3]}" -lt "${full[3]}" ] || fail "Помощь leaves nothing out: ${third[3]} vs ${full[3]}"

read -r wx wy ww wh <<<"$(geometry "$window")"
open_menu help
measure_dropdown "Помощь did not open"
import -window root -crop 420x180+"$wx"+"$wy" "$SHOTS/dropdown-expand-button.png" ||
    fail "screenshot before expanding"
# The expand button is the last row, above the shadow.
xdotool mousemove $((x + w / 2)) $((y + h - 12)) click 1
sleep 0.5
measure_dropdown "Помощь closed on expanding"
[ "$h" = "${full[3]}" ] || fail "expanding did not show every entry: $h vs ${full[3]}"
import -window root -crop 420x180+"$wx"+"$wy" "$SHOTS/dropdown-expanded.png" ||
    fail "screenshot after expanding"
if [ "${TESK_UPDATE_SCREENSHOTS:-0}" = 1 ] && [ -n "${TESK_SCREENSHOTS:-}" ]; then
    cp "$SHOTS/dropdown-expand-button.png" "$SHOTS/dropdown-expanded.png" "$TESK_SCREENSHOTS/"
fi
close_menu
end_program
echo PASS
