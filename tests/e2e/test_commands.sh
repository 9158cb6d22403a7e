#!/usr/bin/env bash
# The real program's menus and toolbar: each drop-down opens with its entries (screenshots for
# the docs), and Alt+F4 reaches the exit command, which closes the program with exit code 0
# after writing the window settings.
. "$(dirname "$0")/lib.sh"

seed_window_settings 783 540 0 0

# No window manager: the key goes to the program, not to a manager's own Alt+F4 binding.
start_display
start_main_window
window=$MAIN_WINDOW
xdotool windowfocus --sync "$window"

# Title centres on the menu bar (client coordinates), left to right.
titles=("file:24" "mailbox:69" "service:119" "help:176")
for title in "${titles[@]}"; do
    name=${title%%:*}
    x=${title#*:}
    xdotool mousemove --window "$window" "$x" 12 click 1
    sleep 0.5
    xdotool mousemove --window "$window" "$x" 44
    sleep 0.3
    # The drop-down is a window of its own over the main window.
    dropdowns=$(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null | grep -vc "^$window\$")
    [ "$dropdowns" -ge 1 ] || fail "the $name drop-down did not open"
    import -window root -crop 420x180+0+0 "$SHOTS/dropdown-$name.png" || fail "screenshot $name"
    if [ "${TESK_UPDATE_SCREENSHOTS:-0}" = 1 ] && [ -n "${TESK_SCREENSHOTS:-}" ]; then
        cp "$SHOTS/dropdown-$name.png" "$TESK_SCREENSHOTS/"
    fi
    xdotool key Escape
    sleep 0.3
done
import -window root -crop 260x70+0+0 "$SHOTS/toolbar.png" || fail "toolbar screenshot"
if [ "${TESK_UPDATE_SCREENSHOTS:-0}" = 1 ] && [ -n "${TESK_SCREENSHOTS:-}" ]; then
    cp "$SHOTS/toolbar.png" "$TESK_SCREENSHOTS/"
fi

rm -f "$STORE"
xdotool mousemove --window "$window" 400 300
xdotool key --window "$window" alt+F4
wait_for_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
# The exit command ran the close path, which writes the window settings.
grep -q '"WinState"=' "$STORE" 2>/dev/null || fail "the close path did not write the settings"
echo PASS
