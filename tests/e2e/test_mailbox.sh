#!/usr/bin/env bash
# A mailbox made in the real program's wizard: typed with the keyboard, servers suggested for
# the provider, stored on "Готово", shown in the folder tree at once and again after a restart;
# screenshots for the docs.
. "$(dirname "$0")/lib.sh"

seed_window_settings 783 540 100 80

# Opens a menu entry: the title's centre, then the entry's row.
choose() {
    xdotool mousemove --window "$window" "$1" 12 click 1
    sleep 0.5
    xdotool mousemove --window "$window" "$2" "$3" click 1
}

# The wizard's "Далее >>" / "Готово" button, by its centre in the dialog.
press_next() {
    xdotool mousemove --window "$wizard" 301 260 click 1
    sleep 1.5
}

# The number of colours in a patch of the folder tree: 1 while it holds no item.
tree_colours() {
    import -window "$window" -crop 200x40+6+60 +repage "$WORK/tree.png" || fail "tree capture"
    convert "$WORK/tree.png" -format %k info:
}

# The values of one section of the store, one "name"="value" a line, sorted.
stored_section() {
    awk -v head="[$1]" '$0 == head {on = 1; next} /^\[/ {on = 0} on && NF' "$STORE" | LC_ALL=C sort
}

# The store holds exactly one mailbox, the first entry, with exactly the values typed: the
# name without the blank typed after it, and the servers that were never typed but suggested
# for bk.ru.
check_stored_mailbox() {
    local expected
    expected=$(printf '%s\n' '"PostBoxName"="Работа"' '"NickName"="Иван"' \
        '"EMailName"="ivan@bk.ru"' '"SMTPServer"="smtp.mail.ru"' '"POPServer"="pop.mail.ru"' |
        LC_ALL=C sort)
    [ "$(grep -c '^\[Mailboxes/' "$STORE")" = 1 ] ||
        fail "$1: not one mailbox entry in the store: $(cat "$STORE")"
    [ "$(stored_section Mailboxes/1)" = "$expected" ] ||
        fail "$1: the store does not hold the mailbox typed: $(cat "$STORE")"
}

start_display wm
start_main_window
window=$MAIN_WINDOW
[ "$(tree_colours)" = 1 ] || fail "the folder tree is not empty on the first run"

choose 69 110 34
wizard=$(wait_for_window "Мастер создания ящика") || fail "the wizard did not open"
sleep 1
type_text "Работа "
xdotool key Tab
type_text "Иван"
xdotool key Tab
type_text "ivan@bk.ru"
press_next
screenshot "$wizard" wizard-server-suggestion.png
press_next
for _ in $(seq 50); do
    xdotool search --onlyvisible --name "^Мастер создания ящика\$" >/dev/null || break
    sleep 0.1
done
xdotool search --onlyvisible --name "^Мастер создания ящика\$" >/dev/null &&
    fail "the wizard stayed open after Готово"

check_stored_mailbox "after Готово"
sleep 0.5
[ "$(tree_colours)" -gt 1 ] || fail "the folder tree shows no mailbox after Готово"

wmctrl -c "Tesk - Vadederar"
wait_for_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"

# A restart reads the mailbox back into the tree.
start_main_window
window=$MAIN_WINDOW
[ "$(tree_colours)" -gt 1 ] || fail "the folder tree shows no mailbox after the restart"
screenshot "$window" mailbox-in-tree.png
wmctrl -c "Tesk - Vadederar"
wait_for_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE after the restart"
check_stored_mailbox "after the restart"
echo PASS
