#!/usr/bin/env bash
# The password in the system keychain (gnome-keyring in a private D-Bus session): typed once with
# "Запомнить пароль", it is not asked again after a restart, and it is never in the store.
. "$(dirname "$0")/keyring_lib.sh"
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/receive_lib.sh"

start_servers
printf 'From: a@example.ru\r\nSubject: one\r\n\r\nfirst\r\n' | add_server_message
seed_mailbox "$MAILTEST_POP3_PORT" "\"Login\"=\"$MAILTEST_USER\""
export TESK_EXTRA_CA_FILE=$MAILTEST_CA
start_display wm
start_main_window
receive_all
answer_password "$MAILTEST_PASS" "first run"
wait_until '[ "$(index_count)" = 1 ]' 30 || fail "the first message did not arrive"
wait_until 'secret-tool search --all server "Tesk - Vadederar" 2>&1 | grep -qx "secret = $MAILTEST_PASS"' 30 ||
    fail "the keychain holds no password of the program"
wmctrl -c "Tesk - Vadederar"
wait_for_exit

printf 'From: a@example.ru\r\nSubject: two\r\n\r\nsecond\r\n' | add_server_message
start_main_window
receive_all
wait_until '[ "$(index_count)" = 2 ]' 30 || { import -window root "$WORK/second.png"; fail "the second run did not receive with the kept password"; }
xdotool search --onlyvisible --name "^Пароль\$" >/dev/null 2>&1 && fail "the kept password was asked for"
grep -rq "$MAILTEST_PASS" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" && fail "the password is in a file of the program"
wmctrl -c "Tesk - Vadederar"
wait_for_exit
echo PASS
