#!/usr/bin/env bash
# The customisation dialog of the real program: "Сервис" → "Настройки" opens it centred on the
# main window, which stays usable; its three pages (screenshots for the docs); a command
# dragged from the dialog onto the toolbar lands there; closing the dialog ends it.
. "$(dirname "$0")/lib.sh"

seed_window_settings 900 640 0 0

# The root window's picture of a window with its frame, into $SHOTS/$2 (and the docs on request).
frame_shot() {
    local id=$1 name=$2 extents="" left right top bottom
    # The window manager sets the extents once it has framed the window.
    for _ in $(seq 50); do
        extents=$(xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | grep -o '[0-9, ]*$')
        [ -n "$extents" ] && break
        sleep 0.1
    done
    [ -n "$extents" ] || fail "the window manager did not frame the window"
    read -r left right top bottom <<<"${extents//,/}"
    eval "$(xwininfo -id "$id" | awk '/Absolute upper-left X/ {print "x=" $NF}
        /Absolute upper-left Y/ {print "y=" $NF} /Width/ {print "w=" $NF}
        /Height/ {print "h=" $NF}')"
    sleep 0.3
    import -window root -crop "$((w + left + right))x$((h + top + bottom))+$((x - left))+$((y - top))" \
        "$SHOTS/$name" || fail "screenshot $name"
    if [ "${TESK_UPDATE_SCREENSHOTS:-0}" = 1 ] && [ -n "${TESK_SCREENSHOTS:-}" ]; then
        cp "$SHOTS/$name" "$TESK_SCREENSHOTS/$name"
    fi
}

# Centre of a window's client area on the screen.
centre_of() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /Width/ {w=$NF} /Height/ {h=$NF} END {print int(x + w / 2), int(y + h / 2)}'
}

start_display wm
start_main_window
window=$MAIN_WINDOW

# "Сервис", then its only entry "Настройки".
xdotool mousemove --window "$window" 176 12 click 1
sleep 0.5
xdotool mousemove --window "$window" 216 40 click 1
dialog=$(wait_for_window "Настройка") || fail "the customisation dialog did not open"
sleep 0.5

read -r mx my < <(centre_of "$window")
read -r dx dy < <(centre_of "$dialog")
[ $((mx > dx ? mx - dx : dx - mx)) -le 40 ] && [ $((my > dy ? my - dy : dy - my)) -le 40 ] ||
    fail "the dialog is not centred on the main window ($dx,$dy against $mx,$my)"

frame_shot "$dialog" customize-bars.png
xdotool key --window "$dialog" ctrl+Tab
frame_shot "$dialog" customize-commands.png
xdotool key --window "$dialog" ctrl+Tab
frame_shot "$dialog" customize-options.png

# Not modal: the main window's menu still opens while the dialog is up.
before=$(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null | wc -l)
xdotool mousemove --window "$window" 234 12 click 1
sleep 0.5
after=$(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null | wc -l)
[ "$after" -gt "$before" ] || fail "the main window's menu did not open beside the dialog"
xdotool key Escape
sleep 0.3

# Commands page, category "Помощь", its first command dragged behind the toolbar's last button.
# The page is picked by its tab with the pointer, not by a key, which would go to whichever
# window the window manager left active.
xdotool windowactivate --sync "$dialog"
xdotool mousemove --window "$dialog" 125 24 click 1
sleep 0.3
xdotool mousemove --window "$dialog" 40 107 click 1
sleep 0.3
# Only the toolbar's row, found from where the main window's client area is: the title bar's
# shade follows which window is active.
toolbar_row() {
    local x y
    read -r x y < <(xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$NF}
        /Absolute upper-left Y/ {y=$NF} END {print x, y}')
    import -window root -crop "239x26+$x+$((y + 23))" "$SHOTS/$1"
}
toolbar_row toolbar-before.png
xdotool mousemove --window "$dialog" 280 95
sleep 0.2
xdotool mousedown 1
sleep 0.2
for step in 10 40 120 240 400; do
    xdotool mousemove_relative -- -"$step" -"$((step / 2))"
    sleep 0.1
done
xdotool mousemove --window "$window" 130 40
sleep 0.3
xdotool mousemove --window "$window" 128 40
sleep 0.3
xdotool mouseup 1
sleep 0.5
xdotool mousemove --window "$window" 400 300
pixels_changed() {
    local count
    count=$(compare -metric AE "$1" "$2" null: 2>&1)
    echo "${count%% *}"
}
# What the screen held, for a failure that only a loaded machine shows.
describe_screen() {
    echo "changed pixels: $(pixels_changed "$SHOTS/toolbar-before.png" "$SHOTS/$1")" >&2
    for id in $(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null); do
        echo "window $id '$(xdotool getwindowname "$id")':" \
            "$(xwininfo -id "$id" | awk '/Absolute|Width|Height/ {printf "%s ", $NF}')" >&2
    done
    echo "active: $(xdotool getactivewindow getwindowname 2>/dev/null)" >&2
}
for _ in $(seq 10); do
    sleep 0.3
    toolbar_row toolbar-dropped.png
    [ "$(pixels_changed "$SHOTS/toolbar-before.png" "$SHOTS/toolbar-dropped.png")" -gt 100 ] &&
        break
done
import -window root -crop 260x70+0+0 "$SHOTS/customize-toolbar.png"
[ "$(pixels_changed "$SHOTS/toolbar-before.png" "$SHOTS/toolbar-dropped.png")" -gt 100 ] ||
    { describe_screen toolbar-dropped.png; fail "the dragged command did not land on the toolbar"; }
if [ "${TESK_UPDATE_SCREENSHOTS:-0}" = 1 ] && [ -n "${TESK_SCREENSHOTS:-}" ]; then
    cp "$SHOTS/customize-toolbar.png" "$TESK_SCREENSHOTS/"
fi

# Dragged off the bar into the window, the new button goes again.
xdotool mousemove --window "$window" 130 39 mousedown 1
for step in 5 20 60 120 200; do
    xdotool mousemove --window "$window" $((130 + step)) $((39 + step))
    sleep 0.1
done
xdotool mouseup 1
sleep 0.5
xdotool mousemove --window "$window" 400 300
sleep 0.3
toolbar_row toolbar-after.png
[ "$(pixels_changed "$SHOTS/toolbar-before.png" "$SHOTS/toolbar-after.png")" -eq 0 ] ||
    fail "the button dragged off the toolbar stayed"

# Closing ends the dialog: its window goes.
xdotool windowactivate --sync "$dialog"
xdotool key Escape
wait_until_gone "Настройка" "the dialog stayed open"

wmctrl -c "Tesk - Vadederar"
wait_for_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
echo PASS
