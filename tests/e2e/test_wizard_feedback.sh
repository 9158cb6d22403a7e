#!/usr/bin/env bash
# The wizard of the real program tells a problem beside its field and marks the field (a
# screenshot for the docs); a double click on "Далее >>" turns the page and stops there, so no
# mailbox is made from a page the user has not seen.
. "$(dirname "$0")/lib.sh"

seed_window_settings 783 540 100 80

choose() {
    xdotool mousemove --window "$window" "$1" 12 click 1
    sleep 0.5
    xdotool mousemove --window "$window" "$2" "$3" click 1
}

# Pixels of the problem colour (#c00000) in an area of the wizard: width height left top.
red_pixels() {
    import -window "$wizard" -crop "${1}x${2}+${3}+${4}" +repage "$WORK/area.png" || fail "capture"
    convert "$WORK/area.png" -fuzz 12% -fill black +opaque '#c00000' -fill white -opaque '#c00000' \
        -format '%[fx:round(mean*w*h)]' info:
}

mailboxes() {
    grep -c '^\[Mailboxes/' "$STORE" 2>/dev/null
}

start_display wm
start_main_window
window=$MAIN_WINDOW

choose 69 110 34
wizard=$(wait_for_window "Мастер создания ящика") || fail "the wizard did not open"
sleep 1
# No mailbox name: the problem stands right under the name field (client 96,56, 313 × 21 on
# the page below the 57-pixel header), and the field's frame is red.
xdotool key Tab
type_text "Иван"
xdotool key Tab
type_text "ivan@bk.ru"
xdotool mousemove --window "$wizard" 301 260 click 1
sleep 1
under_field=$(red_pixels 313 26 96 $((57 + 79)))
field_frame=$(red_pixels 313 2 96 $((57 + 56)))
old_place=$(red_pixels 313 30 96 $((57 + 148)))
[ "$under_field" -gt 20 ] || fail "no problem text under the name field ($under_field red pixels)"
[ "$field_frame" -gt 100 ] || fail "the name field is not marked ($field_frame red pixels)"
[ "$old_place" = 0 ] || fail "a problem at the page's bottom ($old_place red pixels)"
screenshot "$wizard" wizard-problem-beside-field.png

# Typing in the field takes the problem and the mark away.
xdotool mousemove --window "$wizard" 200 $((57 + 66)) click 1
type_text "Дом"
sleep 0.5
[ "$(red_pixels 313 60 96 $((57 + 56)))" = 0 ] || fail "the problem stayed after typing"

# A double click on "Далее >>": the server page with the suggested servers, and the wizard
# still open; "Готово" in its place did not take the second press.
xdotool mousemove --window "$wizard" 301 260 click --repeat 2 --delay 80 1
sleep 1.5
xwininfo -id "$wizard" | grep -q IsViewable || fail "the double click closed the wizard"
[ "$(mailboxes)" = 0 ] || [ -z "$(mailboxes)" ] || fail "a double click made a mailbox: $(cat "$STORE")"
screenshot "$wizard" wizard-after-double-click.png
# A click of its own finishes.
xdotool mousemove --window "$wizard" 301 260 click 1
wait_until_gone "Мастер создания ящика" "a single click on Готово did not finish"
for _ in $(seq 50); do [ "$(mailboxes)" = 1 ] && break; sleep 0.1; done
[ "$(mailboxes)" = 1 ] || fail "no mailbox after Готово: $(cat "$STORE")"

wmctrl -c "Tesk - Vadederar"
wait_for_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
echo PASS
