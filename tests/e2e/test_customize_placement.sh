#!/usr/bin/env bash
# The customisation dialog over a small main window (600 × 400): centred it would hide the
# menu bar and the toolbars it is there to edit, so it stands below them, on the screen, and
# they stay in sight (a screenshot of the screen for the docs).
. "$(dirname "$0")/lib.sh"

seed_window_settings 600 400 10 10

# Outer bounds of a window: left top right bottom.
frame_box() {
    local x y w h
    read -r x y w h <<<"$(outer_geometry "$1")"
    echo "$x $y $((x + w - 1)) $((y + h - 1))"
}

start_display wm
start_main_window
window=$MAIN_WINDOW
read -r _ main_client_top < <(xwininfo -id "$window" | awk '/Absolute upper-left Y/ {print 0, $NF}')


# "Сервис" (the fourth title of the menu bar), then its entry "Настройки".
xdotool windowactivate --sync "$window"
xdotool mousemove --window "$window" 176 12 click 1
# The drop-down is a window of its own: wait for it before choosing its entry.
for _ in $(seq 50); do
    [ "$(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null | wc -l)" -gt 1 ] && break
    sleep 0.1
done
xdotool mousemove --window "$window" 216 36 click 1
dialog=$(wait_for_window "Настройка") || fail "the customisation dialog did not open"
sleep 1
read -r dl dt dr db < <(frame_box "$dialog")
read -r ml mt mr mb < <(frame_box "$window")
# The toolbars end 56 pixels below the client area's top at this size (menu bar 25, the
# band of toolbars 30 and its frame): the dialog starts below them, within the screen.
bars_bottom=$((main_client_top + 55))
[ "$dt" -gt "$bars_bottom" ] || fail "the dialog (top $dt) covers the bars (down to $bars_bottom)"
[ "$dl" -ge 0 ] && [ "$dt" -ge 0 ] && [ "$dr" -lt 1280 ] && [ "$db" -lt 1024 ] ||
    fail "the dialog ($dl,$dt)-($dr,$db) leaves the screen"
# Still over the main window, as near centred as the bars allow.
centre=$(((dl + dr) / 2 - (ml + mr) / 2))
[ "${centre#-}" -le 2 ] || fail "the dialog is not centred across the main window ($centre)"
sleep 0.3
import -window root -crop 1000x700+0+0 +repage "$SHOTS/customize-beside-small-window.png" ||
    fail "screenshot"
if [ "${TESK_UPDATE_SCREENSHOTS:-0}" = 1 ] && [ -n "${TESK_SCREENSHOTS:-}" ]; then
    cp "$SHOTS/customize-beside-small-window.png" "$TESK_SCREENSHOTS/"
fi
wmctrl -i -c "$dialog"
wait_until_gone "Настройка" "the dialog did not close"
wmctrl -c "Tesk - Vadederar"
wait_for_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
echo PASS
