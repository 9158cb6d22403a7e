#!/usr/bin/env bash
# Hostile POP3 servers against the real program (tests/servers/hostile_pop3.cpp), one a receive:
# a greeting that never ends, garbage for a greeting, an absurd size in LIST, a message that
# never ends, a server that stops answering. Each gives one report, in Russian, saying what the
# server did; the window answers while the receive waits and after it (the "Ящик" menu opens);
# the program's memory stays bounded (it keeps no more than the message size limit, 64 MB, of
# what it is sent); nothing is stored. Read over AT-SPI, as a screen reader would.
if [ -z "${TESK_E2E_SESSION_BUS:-}" ]; then
    TESK_E2E_SESSION_BUS=1 exec dbus-run-session -- "$0" "$@"
fi
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/receive_lib.sh"

HOSTILE=${TESK_HOSTILE_POP3:-$(dirname "$1")/../tests/servers/tesk_hostile_pop3}
[ -x "$HOSTILE" ] || fail "no hostile server program at $HOSTILE (build tesk_hostile_pop3)"

# mode|what the report says after "Ящик «Работа»: "
cases=(
    "endless-line|Сервер прислал слишком длинную строку"
    "garbage|Сервер ответил не по протоколу"
    "absurd-size|Писем, оставленных на сервере из-за размера больше 64 МБ: 1"
    "endless-message|Письмо на сервере слишком велико"
    "silence|Сервер не отвечает"
)

# No real server here: the mailbox is the hostile one's, without encryption (it offers none).
seed_window_settings 900 640 60 40
printf '\n[Mailboxes/1]\n"PostBoxName"="Работа"\n"EMailName"="test@example.ru"\n"SMTPServer"="localhost:25"\n"POPServer"="127.0.0.1:1"\n"POPSecurity"="None"\n"Login"="test"\n' >>"$STORE"
start_display wm
start_accessibility_bus
start_main_window
read -r _ baseline <<<"$(program_memory)"
asked=""
for entry in "${cases[@]}"; do
    IFS='|' read -r mode expected <<<"$entry"
    "$HOSTILE" "$mode" >"$WORK/hostile.port" 2>"$WORK/hostile.log" &
    hostile=$!
    PIDS+=($hostile)
    wait_until '[ -s "$WORK/hostile.port" ]' 10 || fail "$mode: the hostile server did not start"
    set_mailbox_value POPServer "127.0.0.1:$(cat "$WORK/hostile.port")"
    : >"$WORK/hostile.port"
    receive_all
    # The password is asked once, then kept for the run.
    [ -n "$asked" ] || answer_password "secret" "$mode"
    asked=1
    if [ "$mode" = silence ]; then
        # The receive waits for the server (a minute): the window answers meanwhile.
        mailbox_menu_answers "$mode, while waiting"
    fi
    texts=$(report_texts 120) || fail "$mode: no report"
    grep -qxF "Ящик «Работа»: $expected" <(sed 's/\. Ответ сервера:.*//; s/\.$//' <<<"$texts") ||
        fail "$mode: the report does not say \"$expected\": $texts"
    [ "$(report_count)" = 1 ] || fail "$mode: more than one report"
    close_report
    mailbox_menu_answers "$mode, after"
    kill "$hostile" 2>/dev/null
    wait "$hostile" 2>/dev/null
    read -r peak _ <<<"$(program_memory)"
    echo "$mode: reported; memory peak $((peak / 1024)) MiB (at start $((baseline / 1024)) MiB)" >&2
done
[ "$(inbox_files)" = 0 ] || fail "a hostile server's message was stored"
# The limit is 64 MB a message; the peak may hold it about twice while it is refused.
[ $((peak - baseline)) -lt $((200 * 1024)) ] ||
    fail "memory grew by $(((peak - baseline) / 1024)) MiB with hostile input"
wmctrl -c "Tesk - Vadederar"
wait_for_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
echo PASS
