#!/usr/bin/env bash
# Receiving in the real program from a real dovecot over STARTTLS (its certificate signed by a
# test authority the program is told to trust through TESK_EXTRA_CA_FILE): F5, a wrong password
# asks again, Russian mail in KOI8-R, windows-1251 and UTF-8 lands in "Входящие" with its
# subjects decoded; a second receive fetches nothing and asks nothing; with LeaveOnServer 0 the
# server ends empty and every message is in the store once.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/receive_lib.sh"

MAILTEST_USER=ivan@example.ru MAILTEST_PASS=secret start_servers

# name|charset|subject|body: each subject in its charset's encoded words, the body 8-bit.
messages=(
    "koi8-r|B|Привет из КОИ-8|Здравствуй, это письмо в кодировке КОИ-8."
    "windows-1251|Q|Отчёт за март|Отчёт приложен, цифры сходятся."
    "utf-8|B|Встреча в понедельник ✓|Встречаемся в 10:00 в переговорной «Ёлка»."
)
for entry in "${messages[@]}"; do
    IFS='|' read -r charset encoding subject body <<<"$entry"
    python3 - "$charset" "$encoding" "$subject" "$body" <<'PY' | add_server_message
import sys, email.header
charset, encoding, subject, body = sys.argv[1:]
word = email.header.Header(subject, charset).encode() if encoding == 'B' else \
    '=?%s?Q?%s?=' % (charset, ''.join(c if c.isalnum() and c.isascii() else '=%02X' % b
                                       for c in subject for b in c.encode(charset)).replace('=20', '_'))
head = ('From: =?utf-8?B?0JzQsNGA0LjRjw==?= <maria@example.ru>\r\nTo: ivan@example.ru\r\n'
        'Subject: %s\r\nDate: Mon, 3 Mar 2025 10:00:00 +0300\r\nMIME-Version: 1.0\r\n'
        'Content-Type: text/plain; charset=%s\r\nContent-Transfer-Encoding: 8bit\r\n\r\n') % (word, charset)
sys.stdout.buffer.write(head.encode('ascii') + body.encode(charset) + b'\r\n')
PY
done
[ "$(server_count)" = 3 ] || fail "the server does not hold the 3 messages"

seed_mailbox "$MAILTEST_POP3_PORT"
export TESK_EXTRA_CA_FILE=$MAILTEST_CA
start_display wm
start_main_window
receive_all
answer_password "wrong" "first receive"
# The server refused it: the question comes again, and the right password goes through.
answer_password "$MAILTEST_PASS" "after a wrong password"
wait_until '[ "$(index_count)" = 3 ]' 30 || fail "the 3 messages did not reach the index ($(index_count))"
[ "$(inbox_files)" = 3 ] || fail "not 3 message files in the inbox: $(inbox_files)"
subjects=$(index_query "SELECT subject FROM message ORDER BY subject;")
expected=$(printf '%s\n' "Встреча в понедельник ✓" "Отчёт за март" "Привет из КОИ-8" | LC_ALL=C sort)
[ "$(LC_ALL=C sort <<<"$subjects")" = "$expected" ] ||
    fail "subjects not decoded as sent: $subjects"
grep -q 'Отчёт приложен' <(for f in "$MAIL_ROOT"/1/new/* "$MAIL_ROOT"/1/cur/*; do
    [ -f "$f" ] && iconv -f windows-1251 -t utf-8 "$f" 2>/dev/null; done) ||
    fail "the windows-1251 body is not stored as sent"
[ "$(server_count)" = 3 ] || fail "LeaveOnServer absent: the server's copies must stay"
# The inbox shows them.
xdotool mousemove --window "$MAIN_WINDOW" 85 78 click 1
sleep 1
screenshot "$MAIN_WINDOW" receive-inbox.png

# A second receive: no question (the password is kept for the run), nothing fetched.
logouts=$(dovecot_logouts)
receive_all
wait_until '[ "$(dovecot_logouts)" -gt "$logouts" ]' 30 || fail "the second receive did not end"
xdotool search --onlyvisible --name "^Пароль\$" >/dev/null 2>&1 && fail "the password was asked again"
[ "$(last_retr)" = 0 ] || fail "the second receive fetched again: retr=$(last_retr)"
[ "$(index_count)" = 3 ] || fail "the second receive changed the inbox: $(index_count)"

# LeaveOnServer 0: one new message arrives, and the server ends empty.
printf 'From: a@example.ru\r\nSubject: =?utf-8?B?0J/QvtGB0LvQtdC00L3QtdC1?=\r\n\r\nbody\r\n' | add_server_message
set_mailbox_value LeaveOnServer 0
logouts=$(dovecot_logouts)
receive_all
wait_until '[ "$(dovecot_logouts)" -gt "$logouts" ]' 30 || fail "the third receive did not end"
wait_until '[ "$(server_count)" = 0 ]' 10 || fail "LeaveOnServer 0: the server still holds $(server_count)"
[ "$(index_count)" = 4 ] || fail "LeaveOnServer 0: not 4 messages in the inbox: $(index_count)"
[ "$(inbox_files)" = 4 ] || fail "LeaveOnServer 0: not 4 message files: $(inbox_files)"
grep -q 'secret' "$STORE" && fail "the password is in the store"

wmctrl -c "Tesk - Vadederar"
wait_for_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
echo PASS
