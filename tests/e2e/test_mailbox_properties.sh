#!/usr/bin/env bash
# "Свойства ящика" and "Удалить ящик" in the real program, from the "Ящик" menu, with the
# keyboard: a new login, a password, "Без шифрования" for POP3 (which brings the warning) and
# LeaveOnServer off reach Mailer.reg on OK, the password the system keychain (gnome-keyring in a
# private D-Bus session) and never the store; removing the mailbox with its mail kept leaves no
# section of it in Mailer.reg and its mail folder set aside. The dialog's texts are read over
# AT-SPI, as a screen reader would.
. "$(dirname "$0")/keyring_lib.sh"
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/receive_lib.sh"

# Chooses an entry of the "Ящик" menu with the mouse, where a screen reader finds it.
choose_mailbox_command() {
    local point
    xdotool mousemove --window "$MAIN_WINDOW" 69 12 click 1
    point=$("${PROBE[@]}" "$APP_PID" entry-at "Ящик" "$1") || fail "no \"$1\" in the Ящик menu"
    # shellcheck disable=SC2086
    xdotool mousemove $point click 1
}

seed_window_settings 900 640 60 40
printf '\n[Mailboxes/1]\n"PostBoxName"="Работа"\n"NickName"="Иван"\n"EMailName"="ivan@example.ru"\n"SMTPServer"="smtp.example.ru"\n"POPServer"="pop.example.ru"\n' >>"$STORE"
mkdir -p "$MAIL_ROOT/1/new" "$MAIL_ROOT/1/cur" "$MAIL_ROOT/1/tmp"
printf 'Subject: kept\r\n\r\nbody\r\n' >"$MAIL_ROOT/1/new/1.kept.test"
start_display wm
start_accessibility_bus
start_main_window

choose_mailbox_command "Свойства ящика"
dialog=$(wait_for_window "Свойства ящика") || fail "the properties dialog did not open"
xdotool windowactivate --sync "$dialog" 2>/dev/null
"${PROBE[@]}" "$APP_PID" texts "Свойства ящика" | grep -q "открытым текстом" &&
    fail "the warning about plain text shows before \"Без шифрования\" is chosen"
# Name, nick, address, then the login.
xdotool key Tab Tab Tab ctrl+a
type_text "ivan.petrov"
xdotool key Tab
type_text "пароль1"
# "Запомнить пароль" (on), the POP3 server, then its security: the last choice, no encryption.
xdotool key Tab Tab Tab End
texts=$("${PROBE[@]}" "$APP_PID" texts "Свойства ящика")
grep -q "Без шифрования пароль и письма идут по сети открытым текстом" <<<"$texts" ||
    fail "no warning with \"Без шифрования\": $texts"
screenshot "$dialog" mailbox-properties.png
# SMTP server, its security, then "Оставлять копии писем на сервере" off; Enter is OK.
xdotool key Tab Tab Tab space Return
wait_until_gone "Свойства ящика" "the dialog stayed open after OK"
[ "$(stored_value Login)" = "ivan.petrov" ] || fail "the login is not stored: $(cat "$STORE")"
[ "$(stored_value POPSecurity)" = "None" ] || fail "no encryption is not stored: $(cat "$STORE")"
[ "$(stored_value LeaveOnServer)" = 0 ] || fail "LeaveOnServer 0 is not stored: $(cat "$STORE")"
[ "$(stored_value PostBoxName)" = "Работа" ] || fail "the name changed: $(cat "$STORE")"
wait_until 'secret-tool search --all server "Tesk - Vadederar" 2>&1 | grep -qx "secret = пароль1"' 30 ||
    fail "the keychain holds no password typed in the dialog"
grep -rq "пароль1" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" && fail "the password is in a file of the program"

# Removed with its mail kept ("Да"): no section of it stays; its mail is set aside.
choose_mailbox_command "Удалить ящик"
question=$(wait_for_window "Удалить ящик") || fail "no question before removing the mailbox"
"${PROBE[@]}" "$APP_PID" texts "Удалить ящик" | grep -q "Удалить ящик «Работа»?" ||
    fail "the question does not name the mailbox"
xdotool windowactivate --sync "$question" 2>/dev/null
xdotool key Return
wait_until_gone "Удалить ящик" "the question stayed open"
wait_until '! grep -q "^\[Mailboxes/1\]" "$STORE"' 10 || fail "the removed mailbox left its section: $(cat "$STORE")"
ls -d "$MAIL_ROOT"/1.removed-* >/dev/null 2>&1 || fail "the kept mail was not set aside"
[ -f "$(ls -d "$MAIL_ROOT"/1.removed-*)/new/1.kept.test" ] || fail "the kept mail is gone"
wait_until '! secret-tool search --all server "Tesk - Vadederar" 2>&1 | grep -q "^secret = "' 30 ||
    fail "the removed mailbox's password stayed in the keychain"
wmctrl -c "Tesk - Vadederar"
wait_for_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
echo PASS
