#!/usr/bin/env bash
# The program killed with SIGKILL at spread moments of a 2,000-message receive that deletes the
# server's copies (LeaveOnServer 0): after a last, uninterrupted receive every message is in the
# store exactly once and none is left on the server.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/receive_lib.sh"

total=${TESK_KILL_MESSAGES:-2000}
kills=${TESK_KILL_TIMES:-8}

start_servers
# The messages straight into the server's Maildir: number n carries Message-ID <n@kill.test>.
for n in $(seq "$total"); do
    printf 'From: a@example.ru\r\nTo: b@example.ru\r\nMessage-ID: <%s@kill.test>\r\nSubject: =?utf-8?B?0J/QuNGB0YzQvNC+?= %s\r\n\r\nТело письма %s.\r\n%s\r\n' \
        "$n" "$n" "$n" "$(head -c 1500 /dev/zero | tr '\0' 'x')" >"$MAILTEST_MAILDIR/new/$n.kill.test"
done
chown -R "$MAILTEST_MAIL_OWNER" "$MAILTEST_MAILDIR"
[ "$(server_count)" = "$total" ] || fail "the server does not hold $total messages"

seed_mailbox "$MAILTEST_POP3_PORT" "\"Login\"=\"$MAILTEST_USER\"" '"LeaveOnServer"="0"'
export TESK_EXTRA_CA_FILE=$MAILTEST_CA
start_display wm

# Each run is killed at a later point: once the index holds a share more of the messages, at
# once or (odd runs) a moment later, so that kills fall in every step of a batch's delivery.
for k in $(seq "$kills"); do
    target=$(( $(index_count) + total / (kills + 2) ))
    [ "$target" -gt "$total" ] && target=$total
    start_main_window
    receive_all
    answer_password "$MAILTEST_PASS" "run $k"
    wait_until '[ "$(index_count)" -ge "$target" ]' 120 || fail "run $k: no progress ($(index_count))"
    [ $((k % 2)) = 1 ] && sleep "0.$((RANDOM % 10))"
    kill -KILL "$APP_PID"
    wait "$APP_PID" 2>/dev/null
    echo "run $k killed: index $(index_count), files $(inbox_files), server $(server_count)" >&2
done

# The last run goes to the end.
start_main_window
receive_all
answer_password "$MAILTEST_PASS" "last run"
wait_until '[ "$(server_count)" = 0 ] && [ "$(index_count)" = "$total" ]' 300 ||
    fail "the last run did not finish: index $(index_count), server $(server_count)"
# One more receive: the UIDLs of the messages the server no longer has are forgotten.
logouts=$(dovecot_logouts)
receive_all
wait_until '[ "$(dovecot_logouts)" -gt "$logouts" ]' 60 || fail "the receive after the last did not end"
wmctrl -c "Tesk - Vadederar"
wait_for_exit

[ "$(inbox_files)" = "$total" ] || fail "$(inbox_files) message files for $total messages"
ids=$(cat "$MAIL_ROOT"/1/new/* "$MAIL_ROOT"/1/cur/* 2>/dev/null | grep -a -o '^Message-ID: <[0-9]*@kill.test>' | sort)
[ "$(wc -l <<<"$ids")" = "$total" ] || fail "$(wc -l <<<"$ids") messages carry an id"
[ "$(uniq <<<"$ids" | wc -l)" = "$total" ] || fail "a message is in the store twice: $(uniq -d <<<"$ids" | head -3)"
[ "$(index_query 'SELECT count(*) FROM uidls WHERE mailbox = 1;')" = 0 ] ||
    fail "UIDLs of messages gone from the server are still kept"
echo PASS
