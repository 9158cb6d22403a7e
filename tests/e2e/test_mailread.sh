#!/usr/bin/env bash
# Reading mail in the real program: an mbox of Russian mail in several charsets (KOI8-R,
# windows-1251, UTF-8, unlabelled cp1251, a subject whose encoded words split a letter, an
# attachment with a Cyrillic name) imported through "Импорт почты...", then the list, the
# header strip and the text (screenshots for the docs); a kill -9 in the middle of a large
# import leaves the index and the Maildir in agreement once the program starts again.
. "$(dirname "$0")/lib.sh"
FIXTURE="$(dirname "$0")/mailread_fixture.py"
DATA=$XDG_DATA_HOME/Ombrelix/Mailer
MAILDIR=$DATA/Mail/1

seed_window_settings 1000 700 40 40
printf '\n[Mailboxes/1]\n"PostBoxName"="Почта"\n"NickName"="Я"\n"EMailName"="me@example.ru"\n"SMTPServer"="smtp.example.ru"\n"POPServer"="pop.example.ru"\n' >>"$STORE"

python3 "$FIXTURE" mbox "$WORK/russian.mbox" >"$WORK/subjects.txt" || fail "cannot write the mbox"

message_files() {
    find "$MAILDIR/cur" "$MAILDIR/new" -type f 2>/dev/null | wc -l
}

# Waits up to $2 tenths of a second for the condition in $1.
wait_until() {
    for _ in $(seq "$2"); do
        eval "$1" && return 0
        sleep 0.1
    done
    return 1
}

# "Ящик" on the menu bar, then its last entry, "Импорт почты...", from the keyboard; the dialog
# takes the path typed into its field.
import_mbox() {
    xdotool mousemove --window "$window" 69 12 click 1
    sleep 0.5
    xdotool key Up Return
    dialog=$(wait_for_window "Импорт почты") || fail "the import dialog did not open"
    sleep 0.5
    type_text "$1"
    xdotool key Return
}

start_display wm
start_main_window
window=$MAIN_WINDOW

import_mbox "$WORK/russian.mbox"
wait_until '[ "$(message_files)" = 5 ]' 100 || fail "the import did not deliver 5 messages: $(message_files)"
# The final count comes as a message box over the window; Return closes it.
sleep 1
screenshot "$(xdotool getactivewindow)" mailread-import-done.png
xdotool key Return
wait_until 'python3 "$FIXTURE" agree "$DATA" 1 >/dev/null' 50 || fail "index and Maildir disagree after the import"

# The subjects in the index, decoded: every charset and the split word right.
python3 "$FIXTURE" subjects "$DATA/Mail/index.sqlite" >"$WORK/indexed.txt"
diff "$WORK/subjects.txt" "$WORK/indexed.txt" >&2 || fail "the index holds other subjects"

# The inbox: the mailbox row, then the folder below it; then the list, newest first.
xdotool mousemove --window "$window" 40 68 click 1
xdotool key Down
sleep 0.5
xdotool key Tab Home
sleep 0.5
screenshot "$window" mailread-list.png
# The one with the attachment (Смета, the fourth from the top) and the KOI8-R one (the last).
xdotool key Down Down Down
sleep 0.5
screenshot "$window" mailread-attachment.png
xdotool key Down
sleep 0.5
screenshot "$window" mailread-koi8.png
# Each shown message was marked read: its file name carries S.
seen=$(find "$MAILDIR/cur" -name '*:2,*S*' | wc -l)
[ "$seen" -ge 3 ] || fail "shown messages were not marked read ($seen)"

# A large import killed half-way.
python3 "$FIXTURE" mbox "$WORK/large.mbox" 2000 >/dev/null || fail "cannot write the large mbox"
import_mbox "$WORK/large.mbox"
wait_until '[ "$(message_files)" -gt 300 ]' 300 || fail "the large import did not start"
kill -9 "$APP_PID"
wait "$APP_PID" 2>/dev/null
after_kill=$(message_files)
[ "$after_kill" -lt 10005 ] || fail "the import ended before the kill"
echo "killed with $after_kill messages in the Maildir" >&2

# Started again, the program brings the index in line with what the files say.
start_main_window
window=$MAIN_WINDOW
wait_until 'python3 "$FIXTURE" agree "$DATA" 1 >"$WORK/agree.txt"' 300 ||
    fail "index and Maildir disagree after kill -9: $(python3 "$FIXTURE" agree "$DATA" 1)"
cat "$WORK/agree.txt" >&2
[ "$(message_files)" = "$after_kill" ] || fail "messages came or went after the restart"
wmctrl -c "Tesk - Vadederar"
wait_for_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
echo "PASS"
