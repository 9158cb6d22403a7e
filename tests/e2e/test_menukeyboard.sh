#!/usr/bin/env bash
# The menus from the keyboard and to a screen reader, in the real program: F10 and Alt alone
# put the menu bar into keyboard mode on "Файл"; the arrows open "Помощь", whose greyed help
# entry a screen reader reads with its F1; Enter on "О программе" opens About. Everything the
# test knows of the program's state it reads over AT-SPI, as Orca does. The keyboard-opened
# menu is photographed for the docs.
# The accessibility bus hangs off a session bus: the script runs itself in a private one.
if [ -z "${TESK_E2E_SESSION_BUS:-}" ]; then
    TESK_E2E_SESSION_BUS=1 exec dbus-run-session -- "$0" "$@"
fi
. "$(dirname "$0")/lib.sh"

# Waits until the entry with the keyboard focus reads exactly as expected.
expect_focus() {
    local seen
    seen=$("${PROBE[@]}" "$APP_PID" wait-focused "$1") || fail "the focus never read \"$1\""
    [ "$seen" = "$1" ] || fail "the focus reads \"$seen\", not \"$1\""
}

# A picture of the top left of the screen once two in a row are the same (the drop-down has
# unfolded and painted), kept in docs/screenshots with TESK_UPDATE_SCREENSHOTS=1.
stable_shot() {
    local name=$1 geometry=$2 previous="$WORK/previous.rgb" current="$WORK/current.rgb"
    rm -f "$previous"
    for _ in $(seq 50); do
        import -window root -crop "$geometry" -depth 8 "rgb:$current" || fail "screenshot $name"
        cmp -s "$current" "$previous" && break
        mv "$current" "$previous"
    done
    cmp -s "$current" "$previous" || fail "the screen did not settle for $name"
    import -window root -crop "$geometry" +repage "$SHOTS/$name" || fail "screenshot $name"
    if [ "${TESK_UPDATE_SCREENSHOTS:-0}" = 1 ] && [ -n "${TESK_SCREENSHOTS:-}" ]; then
        cp "$SHOTS/$name" "$TESK_SCREENSHOTS/$name"
    fi
}

seed_window_settings 783 540 0 0
start_display
start_accessibility_bus
start_program
window=$(wait_for_window "Tesk - Vadederar") || fail "no main window"
"${PROBE[@]}" "$APP_PID" wait-app || fail "the program does not show itself over AT-SPI"
xdotool windowfocus --sync "$window"

# F10: keyboard mode on the first title.
xdotool key F10
expect_focus "Файл, menu item"
stable_shot menu-keyboard-bar.png 420x60+0+0
# Left goes round to the last title; Down opens it on its first entry, the greyed help.
xdotool key Left
expect_focus "Помощь, menu item"
xdotool key Down
expect_focus "Помощь, menu item, unavailable, F1"
entries=$("${PROBE[@]}" "$APP_PID" menu "Помощь") || fail "no drop-down under Помощь"
expected="Помощь, menu item, unavailable, F1
Домашняя страничка, menu item
О программе, menu item"
[ "$entries" = "$expected" ] || fail "the Помощь drop-down reads: $entries"
titles=$("${PROBE[@]}" "$APP_PID" bar "menu bar") || fail "no menu bar over AT-SPI"
grep -qx "Помощь, menu item, expanded" <<<"$titles" || fail "the open title reads: $titles"
stable_shot menu-keyboard-help.png 420x160+0+0

# Esc back to the title, Esc out of the menu; Alt alone comes back to the first title.
xdotool key Escape
expect_focus "Помощь, menu item"
xdotool key Escape
"${PROBE[@]}" "$APP_PID" wait-focused "" >/dev/null || fail "the menu kept the focus after Esc"
xdotool key alt
expect_focus "Файл, menu item"

# The only way in to About without a pointer: the menu, round to Помощь, up to its last entry.
xdotool key Left Down Up
expect_focus "О программе, menu item"
xdotool key Return
about=$(wait_for_window "О программе") || fail "Enter on О программе did not open About"
# Its OK button has the focus: Return closes it, and the menu has left keyboard mode.
xdotool windowfocus --sync "$about" key Return
wait_until_gone "О программе" "About did not close"
"${PROBE[@]}" "$APP_PID" wait-focused "" >/dev/null || fail "the menu still has the focus after About"

# The toolbar reads as buttons, the greyed help one too.
buttons=$("${PROBE[@]}" "$APP_PID" bar "tool bar") || fail "no toolbar over AT-SPI"
grep -qx "Помощь, push button, unavailable, F1" <<<"$buttons" ||
    fail "the toolbar's help button does not read as greyed with F1: $buttons"

xdotool windowfocus --sync "$window" key alt+F4
wait_for_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
echo PASS
