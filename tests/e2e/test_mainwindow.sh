#!/usr/bin/env bash
# The real program shows its main window with title and icon, and a close request from the
# window manager ends it with exit code 0.
. "$(dirname "$0")/lib.sh"

# The design size in the normal state, so that the screenshot shows the window as laid out.
store=$XDG_CONFIG_HOME/Ombrelix/Mailer.reg
mkdir -p "$(dirname "$store")"
printf 'Registry Settings 1\n\n[Option]\n"Width"="783"\n"Heigth"="540"\n"Left"="40"\n"Top"="40"\n"WinState"="0"\n' >"$store"

start_display wm
start_main_window
window=$MAIN_WINDOW

xprop -id "$window" WM_CLASS | grep -q '"Tesk - Vadederar"' || fail "window class is not the title"
icon=$(xprop -id "$window" -notype 32c _NET_WM_ICON | head -c 200)
echo "$icon" | grep -qE '= 32, 32' || fail "no 32x32 window icon: $icon"
screenshot "$window" main-window.png

wmctrl -c "Tesk - Vadederar" || fail "close request not delivered"
wait_for_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
echo PASS
