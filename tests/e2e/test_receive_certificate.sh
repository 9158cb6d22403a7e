#!/usr/bin/env bash
# A self-signed server certificate is never taken silently: the question shows it, "Отмена"
# (the default, Enter) receives nothing and stores nothing; "Доверять этому сертификату" stores
# its fingerprint for the mailbox and the mail comes; the next receive asks nothing.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/receive_lib.sh"

MAILTEST_CERT=self-signed start_servers
printf 'From: a@example.ru\r\nSubject: =?utf-8?B?0J/RgNC40LLQtdGC?=\r\n\r\nbody\r\n' | add_server_message
seed_mailbox "$MAILTEST_POP3S_PORT" '"POPSecurity"="SSL"' "\"Login\"=\"$MAILTEST_USER\""
fingerprint=$(openssl x509 -in "$MAILTEST_SERVER_CERT" -noout -fingerprint -sha256 | cut -d= -f2)

start_display wm
start_main_window
receive_all
answer_password "$MAILTEST_PASS" "first receive"
question=$(wait_for_window "Сертификат сервера") || fail "no certificate question"
screenshot "$question" certificate-question.png
xdotool windowactivate --sync "$question" 2>/dev/null; xdotool key Return
wait_until_gone "Сертификат сервера" "the certificate question stayed open after Enter"
sleep 1
[ "$(index_count)" = 0 ] || fail "Отмена: $(index_count) messages received"
[ -z "$(stored_value TrustedCertificate)" ] || fail "Отмена stored a trusted certificate"

# The password typed before is kept for the run: only the certificate is asked about again.
receive_all
question=$(wait_for_window "Сертификат сервера") || fail "no certificate question the second time"
# From "Отмена" to "Доверять этому сертификату".
xdotool windowactivate --sync "$question" 2>/dev/null
xdotool key Tab Return
wait_until '[ "$(index_count)" = 1 ]' 30 || fail "trusted: the message did not arrive"
[ "$(stored_value TrustedCertificate)" = "$fingerprint" ] ||
    fail "stored fingerprint '$(stored_value TrustedCertificate)' is not the server's $fingerprint"

logouts=$(dovecot_logouts)
receive_all
wait_until '[ "$(dovecot_logouts)" -gt "$logouts" ]' 30 || { import -window root "$WORK/third.png"; fail "the third receive did not end"; }
xdotool search --onlyvisible --name "^Сертификат сервера\$" >/dev/null 2>&1 &&
    fail "a trusted certificate was asked about again"
wmctrl -c "Tesk - Vadederar"
wait_for_exit
echo PASS
