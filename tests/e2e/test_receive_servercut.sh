#!/usr/bin/env bash
# The server killed in the middle of a message: dovecot's POP3 process gets SIGKILL while the
# program holds part of the third message (a relay in front of dovecot stops the transfer there,
# over STARTTLS as usual). One report, in Russian, says the server broke the connection; the two
# whole messages are stored, nothing partial is, nothing is deleted from the server; the next
# receive brings the rest and, with LeaveOnServer 0, empties the server: each message once.
# The report's words are read over AT-SPI, as a screen reader would.
if [ -z "${TESK_E2E_SESSION_BUS:-}" ]; then
    TESK_E2E_SESSION_BUS=1 exec dbus-run-session -- "$0" "$@"
fi
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/receive_lib.sh"

total=6
size=300000
start_servers
body=$(head -c "$size" /dev/zero | tr '\0' 'z' | fold -w 76 | sed 's/$/\r/')
for n in $(seq "$total"); do
    printf 'From: a@example.ru\r\nMessage-ID: <%s@cut.test>\r\nSubject: %s\r\n\r\n%s\r\n' \
        "$n" "$n" "$body" >"$MAILTEST_MAILDIR/new/$n.cut.test"
done
chown -R "$MAILTEST_MAIL_OWNER" "$MAILTEST_MAILDIR"

# The cut falls inside the third message whatever the few kilobytes before the first RETR.
marker=$WORK/held
/usr/bin/python3 "$SERVERS_SCRIPTS/hold_proxy.py" "$MAILTEST_POP3_PORT" $((size * 5 / 2)) "$marker" \
    >"$WORK/proxy.port" 2>"$WORK/proxy.log" &
PIDS+=($!)
wait_until '[ -s "$WORK/proxy.port" ]' 10 || fail "the relay did not start"
seed_mailbox "$(cat "$WORK/proxy.port")" "\"Login\"=\"$MAILTEST_USER\"" '"LeaveOnServer"="0"'
export TESK_EXTRA_CA_FILE=$MAILTEST_CA
start_display wm
start_accessibility_bus
start_main_window
receive_all
answer_password "$MAILTEST_PASS" "first receive"
wait_until '[ -e "$marker" ]' 60 || fail "the transfer never reached the third message"
sessions=$(pop3_session_pids)
[ -n "$sessions" ] || fail "no POP3 session of dovecot to kill"
kill -KILL $sessions

texts=$(report_texts) || fail "no report after the server was killed"
grep -qx 'Ящик «Работа»: Сервер разорвал соединение.*' <<<"$texts" ||
    fail "the report does not say the server broke the connection: $texts"
[ "$(report_count)" = 1 ] || fail "more than one report: $(report_count)"
close_report
[ "$(server_count)" = "$total" ] || fail "a broken receive deleted from the server: $(server_count) left"
[ "$(index_count)" = 2 ] || fail "not the two whole messages in the index: $(index_count)"
[ "$(inbox_files)" = 2 ] || fail "not the two whole messages in the inbox: $(inbox_files)"
[ -z "$(ls -A "$MAIL_ROOT/1/tmp" 2>/dev/null)" ] || fail "a partial message stayed in tmp/: $(ls "$MAIL_ROOT/1/tmp")"
for f in "$MAIL_ROOT"/1/new/* "$MAIL_ROOT"/1/cur/*; do
    [ -f "$f" ] || continue
    id=$(grep -a -o -m 1 '^Message-ID: <[0-9]*@cut.test>' "$f" | grep -o '[0-9]*' | head -n 1)
    original=$(ls "$MAILTEST_MAILDIR"/new/"$id".cut.test* "$MAILTEST_MAILDIR"/cur/"$id".cut.test* 2>/dev/null | head -n 1)
    # The store's copy starts with the UIDL header it adds.
    [ -n "$original" ] && cmp -s <(sed '1{/^X-Tesk-UIDL:/d}' "$f" | tr -d '\r') <(tr -d '\r' <"$original") ||
        fail "stored message $id differs from the server's"
done

# The next receive goes through whole (the relay holds only the first connection).
logouts=$(dovecot_logouts)
receive_all
wait_until '[ "$(dovecot_logouts)" -gt "$logouts" ]' 60 || fail "the second receive did not end"
wait_until '[ "$(server_count)" = 0 ] && [ "$(index_count)" = "$total" ]' 30 ||
    fail "the second receive did not complete: index $(index_count), server $(server_count)"
[ "$(report_count)" = 0 ] || fail "a report after a sound receive: $(report_texts 1)"
ids=$(cat "$MAIL_ROOT"/1/new/* "$MAIL_ROOT"/1/cur/* 2>/dev/null | grep -a -o '^Message-ID: <[0-9]*@cut.test>' | sort)
[ "$(wc -l <<<"$ids")" = "$total" ] || fail "$(wc -l <<<"$ids") messages stored for $total"
[ "$(uniq <<<"$ids" | wc -l)" = "$total" ] || fail "a message is stored twice: $(uniq -d <<<"$ids")"
wmctrl -c "Tesk - Vadederar"
wait_for_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
echo PASS
