#!/usr/bin/env bash
# The program killed with SIGKILL at moments spread over a 2,000-message receive that deletes the
# server's copies (LeaveOnServer 0), each found by a condition on the files it has stored: after
# a last, uninterrupted receive every message is in the store exactly once and none is left on
# the server.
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

# Message files the program has put into the inbox (new/ and cur/) and into tmp/, counted
# without starting a process: the counts are polled every few milliseconds.
shopt -s nullglob
stored_files() {
    local files=("$MAIL_ROOT"/1/new/* "$MAIL_ROOT"/1/cur/*)
    echo "${#files[@]}"
}
tmp_files() {
    local files=("$MAIL_ROOT"/1/tmp/*)
    echo "${#files[@]}"
}
# Polls closely (the moments last a few milliseconds) until the condition $1 holds; false once
# $2 holds first (the receive went on past the moment), or after 30 s.
poll_until() {
    local deadline=$((SECONDS + 30))
    until eval "$1"; do
        eval "$2" && return 1
        [ "$SECONDS" -ge "$deadline" ] && return 1
        sleep 0.005
    done
}

# Run k is killed once the inbox holds an equal share more of the messages still to come, so
# that the kills spread over the whole receive; then at a step of a batch's
# delivery that the round picks: while a batch is in tmp/ (written, not yet durable or renamed),
# while files are renamed into the inbox but not yet in the index, or at once. A step not seen
# before about one more batch is stored gives way to a kill at once. The last run is killed once every message is
# stored: between the last commit and QUIT's deletions, when it comes in time.
moments=(tmp files now)
for k in $(seq "$kills"); do
    start_main_window
    before=$(stored_files)
    leftovers=$(tmp_files)   # a killed batch's files stay in tmp/
    receive_all
    answer_password "$MAILTEST_PASS" "run $k"
    if [ "$k" = "$kills" ]; then
        moment="all stored"
        wait_until '[ "$(stored_files)" -ge "$total" ]' 300 || fail "run $k: not every message stored ($(stored_files))"
    elif [ "$before" -ge "$total" ]; then
        moment="nothing left to store, at once"
    else
        # An equal share of what is left for each run still to come.
        target=$(( before + (total - before + kills - k) / (kills - k + 1) ))
        moment=${moments[$(( (k - 1) % ${#moments[@]} ))]}
        poll_until '[ "$(stored_files)" -ge "$target" ]' false || fail "run $k: no progress ($(stored_files))"
        past='[ "$(stored_files)" -ge $((target + 60)) ]'
        case $moment in
            tmp) poll_until '[ "$(tmp_files)" -gt "$leftovers" ]' "$past" || moment="tmp not seen, at once" ;;
            files) poll_until '[ "$(stored_files)" -gt "$(index_count)" ]' "$past" || moment="files not seen, at once" ;;
        esac
    fi
    kill -KILL "$APP_PID"
    wait "$APP_PID" 2>/dev/null
    echo "run $k killed ($moment): index $(index_count), files $(inbox_files), tmp $(tmp_files), server $(server_count)" >&2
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
