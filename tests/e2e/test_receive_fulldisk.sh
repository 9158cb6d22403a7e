#!/usr/bin/env bash
# A disk that fills up during a receive that deletes the server's copies: one clear message in
# one box, the window still answers, nothing is deleted from the server, and what was stored is
# whole. The mail lives on a small tmpfs (root), else under a file size limit.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/receive_lib.sh"

start_servers
big=$(head -c 150000 /dev/zero | tr '\0' 'y' | fold -w 76 | sed 's/$/\r/')
for n in $(seq 40); do
    printf 'From: a@example.ru\r\nMessage-ID: <%s@full.test>\r\nSubject: %s\r\n\r\n%s\r\n' \
        "$n" "$n" "$big" >"$MAILTEST_MAILDIR/new/$n.full.test"
done
chown -R "$MAILTEST_MAIL_OWNER" "$MAILTEST_MAILDIR"

seed_mailbox "$MAILTEST_POP3_PORT" "\"Login\"=\"$MAILTEST_USER\"" '"LeaveOnServer"="0"'
export TESK_EXTRA_CA_FILE=$MAILTEST_CA
limited=()
if [ "$(id -u)" = 0 ] && mkdir -p "$XDG_DATA_HOME" && mount -t tmpfs -o size=3m tmpfs "$XDG_DATA_HOME"; then
    trap '"$SERVERS_SCRIPTS/stop.sh" "$SERVERS_DIR" >/dev/null 2>&1; umount "$XDG_DATA_HOME"; cleanup' EXIT
else
    limited=(prlimit --fsize=3000000 --)
fi
start_display wm
(cd "$WORK" && exec "${limited[@]}" "$BIN") >"$WORK/program.log" 2>&1 &
APP_PID=$!
PIDS+=($APP_PID)
MAIN_WINDOW=$(wait_for_window "Tesk - Vadederar") || fail "no main window"
sleep 1
receive_all
answer_password "$MAILTEST_PASS" "receive"
report=$(wait_for_window "Получение почты") || {
    wait_until 'xdotool search --onlyvisible --name "^Получение почты\$" >/dev/null 2>&1' 60
    report=$(wait_for_window "Получение почты")
} || fail "no report of the full disk"
screenshot "$report" receive-disk-full.png
[ "$(xdotool search --onlyvisible --name '^Получение почты$' | wc -l)" = 1 ] || fail "more than one report"
xdotool windowactivate --sync "$report" 2>/dev/null
xdotool key Return
wait_until_gone "Получение почты" "the report did not close"
[ "$(server_count)" = 40 ] || fail "a full disk deleted from the server: $(server_count) left"
stored=$(index_count)
[ "$stored" -lt 40 ] || fail "all 40 were stored on a 3 MB disk"
[ "$(inbox_files)" = "$stored" ] || fail "$(inbox_files) files for $stored indexed messages"
for f in "$MAIL_ROOT"/1/new/* "$MAIL_ROOT"/1/cur/*; do
    [ -f "$f" ] || continue
    [ "$(stat -c %s "$f")" -gt 150000 ] || fail "a partial message was stored: $f"
done
# The window still answers: it closes normally.
wmctrl -c "Tesk - Vadederar"
wait_for_exit
echo PASS
