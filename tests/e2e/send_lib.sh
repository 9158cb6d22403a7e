# Helpers of the sending tests: the "Отправить почту" command from the menu, and the program's
# own boxes told from its drop-down menus. Source after lib.sh; needs MAIN_WINDOW and APP_PID.

# Managed (framed) windows of the program: its main window, boxes, compose windows. A drop-down
# menu bears the main window's title too, but is not managed by the window manager.
managed_windows() {
    wmctrl -lp 2>/dev/null | awk -v pid="$APP_PID" '$3 == pid {print $1}'
}
drop_down_open() {
    local visible managed
    visible=$(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null | wc -l)
    managed=$(managed_windows | wc -l)
    [ "$visible" -gt "$managed" ]
}
# Boxes with the program's title besides its main window ("Tesk - Vadederar" in both): their ids.
program_boxes() {
    local main
    main=$(printf '0x%08x' "$MAIN_WINDOW")
    wmctrl -lp 2>/dev/null | awk -v pid="$APP_PID" -v main="$main" \
        '$3 == pid && $1 != main && $0 ~ / Tesk - Vadederar$/ {print $1}'
}

# "Отправить почту" from the "Ящик" menu, clicked once the drop-down is up (a click on the
# entry's place before the menu opened would go to the window below); the menu is asked for
# again, a bounded number of times, when a click on its title was lost.
send_all() {
    local attempt
    for attempt in 1 2 3; do
        xdotool windowactivate --sync "$MAIN_WINDOW"
        xdotool mousemove --window "$MAIN_WINDOW" 69 12 click 1
        for _ in $(seq 50); do drop_down_open && break; sleep 0.1; done
        if drop_down_open; then
            xdotool mousemove --window "$MAIN_WINDOW" 120 130 click 1
            for _ in $(seq 50); do drop_down_open || return 0; sleep 0.1; done
            fail "the Ящик menu stayed open"
        fi
    done
    fail "the Ящик menu did not open"
}
