#!/usr/bin/env bash
# The About dialog and the new-mailbox wizard in the real program: opened from their menus,
# centred over the main window, left open by Esc, closed by OK or Alt+F4 while the program
# goes on; screenshots for the docs.
. "$(dirname "$0")/lib.sh"

seed_window_settings 783 540 100 80

start_display wm
start_main_window
window=$MAIN_WINDOW

# Left, top, width and height of a window's client area on the screen.
client_geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                             /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}

# Opens a menu entry: the title's centre, then the entry's row.
choose() {
    xdotool mousemove --window "$window" "$1" 12 click 1
    sleep 0.5
    xdotool mousemove --window "$window" "$2" "$3" click 1
}

# The dialog's centre lies within a few pixels (frame differences) of the main window's.
check_centred() {
    local mx my mw mh dx dy dw dh
    read -r mx my mw mh <<<"$(client_geometry "$window")"
    read -r dx dy dw dh <<<"$(client_geometry "$1")"
    local cx=$((dx + dw / 2 - mx - mw / 2)) cy=$((dy + dh / 2 - my - mh / 2))
    [ "${cx#-}" -le 12 ] && [ "${cy#-}" -le 12 ] || fail "$2 is not centred (off by $cx,$cy)"
}

choose 234 278 78
about=$(wait_for_window "О программе") || fail "the About dialog did not open"
sleep 0.5
check_centred "$about" "About"
screenshot "$about" about.png
xdotool key --window "$about" Escape
sleep 0.5
xdotool search --onlyvisible --name "^О программе\$" >/dev/null || fail "Esc closed the About dialog"
xdotool key --window "$about" Return
wait_until_gone "О программе" "OK did not close the About dialog"


choose 69 110 34
wizard=$(wait_for_window "Мастер создания ящика") || fail "the wizard did not open"
sleep 0.5
check_centred "$wizard" "the wizard"
screenshot "$wizard" wizard-identity.png
xdotool key --window "$wizard" Escape
sleep 0.5
xdotool search --onlyvisible --name "^Мастер создания ящика\$" >/dev/null || fail "Esc closed the wizard"
wmctrl -c "Мастер создания ящика"
wait_until_gone "Мастер создания ящика" "the wizard stayed open"
kill -0 "$APP_PID" 2>/dev/null || fail "closing the wizard ended the program"

wmctrl -c "Tesk - Vadederar"
wait_for_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"

# Alt+F4, in a second run (the first showing there): the window manager's key, typed as the
# user types it rather than sent to the window, so that openbox asks the dialog to close.
start_main_window
window=$MAIN_WINDOW
choose 234 278 78
about=$(wait_for_window "О программе") || fail "the About dialog did not open in the second run"
sleep 0.5
xdotool windowactivate --sync "$about"
xdotool key alt+F4
wait_until_gone "О программе" "Alt+F4 did not close the About dialog"
kill -0 "$APP_PID" 2>/dev/null || fail "Alt+F4 on the About dialog ended the program"
sleep 0.5
[ "$(xdotool getactivewindow)" = "$window" ] || fail "the main window is not active after Alt+F4"
# The main window takes input again: its menu opens the wizard.
choose 69 110 34
wait_for_window "Мастер создания ящика" >/dev/null || fail "the main window takes no input after Alt+F4"
wmctrl -c "Мастер создания ящика"
sleep 0.5
wmctrl -c "Tesk - Vadederar"
wait_for_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE in the second run"
echo PASS
