#!/usr/bin/env bash
# Writing and sending in the real program against the project's real SMTP server (STARTTLS with
# AUTH, each accepted message written to a file): a letter sent while the server is down waits in
# "Исходящие" with the reason and goes once with "Отправить почту"; a letter with a Cyrillic
# subject, names and attachment arrives with exactly those, its envelope holds To, Cc and Bcc and
# its headers no Bcc; a wrong address keeps the window open; a refused recipient is named.
HERE=$(cd "$(dirname "$0")" && pwd)
SERVERS=$HERE/../servers
# The password lives in a private keychain: the whole test runs inside its D-Bus session.
. "$HERE/keyring_lib.sh"
. "$HERE/lib.sh"
. "$HERE/send_lib.sh"

# The servers run in the work directory; as root, dovecot must reach it.
chmod 755 "$WORK"
SRV=$WORK/servers
BASE=$((20000 + RANDOM % 30000))
SMTP_PORT=$((BASE + 25))
stop_servers() { [ -f "$SRV/env.sh" ] && "$SERVERS/stop.sh" "$SRV" >/dev/null 2>&1; }
trap 'stop_servers; cleanup' EXIT
start_servers() {
    MAILTEST_PORT_BASE=$BASE MAILTEST_SMTP_REJECT=nobody@example.ru \
        "$SERVERS/start.sh" "$SRV" >"$WORK/servers.log" 2>&1 || fail "servers: $(cat "$WORK/servers.log")"
    . "$SRV/env.sh"
}

MAILDATA=$XDG_DATA_HOME/Ombrelix/Mailer/Mail
INDEX=$MAILDATA/index.sqlite

seed_window_settings 800 560 40 40
seed_mailbox() {
    cat >>"$STORE" <<REG

[Mailboxes/1]
"PostBoxName"="Работа"
"NickName"="Иван Петров"
"EMailName"="ivan@example.ru"
"SMTPServer"="127.0.0.1:$SMTP_PORT"
"POPServer"="127.0.0.1:$((BASE + 110))"
"Login"="test"
"TrustedCertificate"="$1"
REG
}

printf 'secret' | secret-tool store --label="Tesk" user "mailbox/1/test" server "Tesk - Vadederar" \
    type plaintext || fail "cannot store the password in the keychain"

files_in() { find "$MAILDATA/1/$1" -path '*/new/*' -o -path '*/cur/*' 2>/dev/null | grep -c . ; }
# Waits (up to $2 tenths of a second) until the shell condition $1 holds.
wait_until() {
    for _ in $(seq "${2:-150}"); do eval "$1" && return 0; sleep 0.1; done
    return 1
}
send_error_of() {
    python3 - "$INDEX" <<'PY'
import sqlite3, sys
db = sqlite3.connect("file:%s?mode=ro" % sys.argv[1], uri=True)
for (e,) in db.execute("SELECT send_error FROM messages WHERE folder='.Outbox' ORDER BY id"):
    print(e)
PY
}
accepted() { ls "$SRV/smtp-out"/*.eml 2>/dev/null | grep -c . ; }

# Opens a compose window with Ctrl+N and waits for it.
open_compose() {
    xdotool windowactivate --sync "$MAIN_WINDOW" key ctrl+n
    COMPOSE=$(wait_for_window "Новое письмо") || fail "no compose window after Ctrl+N"
    xdotool windowactivate --sync "$COMPOSE"
}
# Fills To, Cc, Bcc, subject and text, moving with Tab from "Кому" where the window starts.
fill_compose() {
    type_text "$1"; xdotool key Tab
    type_text "$2"; xdotool key Tab
    type_text "$3"; xdotool key Tab
    type_text "$4"; xdotool key Tab
    type_text "$5"
}

# --- 1. the server is down: the letter waits in "Исходящие" with the reason -------------------
# A throw-away CA signs the server certificate; the mailbox trusts exactly that certificate, as
# the user does after the certificate question. The servers run once to make it, then stop.
start_servers
FINGERPRINT=$(openssl x509 -in "$MAILTEST_SERVER_CERT" -noout -fingerprint -sha256 | cut -d= -f2)
"$SERVERS/stop.sh" "$SRV" --keep >/dev/null 2>&1
seed_mailbox "$FINGERPRINT"

start_display wm
start_main_window

open_compose
fill_compose "anna@example.ru" "" "" "Сервер спит" "Это письмо ждёт сервер."
xdotool key ctrl+Return
wait_until_gone "Сервер спит" "the compose window stayed open after sending"
wait_until '[ "$(files_in .Outbox)" = 1 ]' || fail "the letter is not in Исходящие"
wait_until '[ -n "$(send_error_of)" ]' || fail "no reason beside the waiting letter"
echo "reason while the server is down: $(send_error_of)"
screenshot "$MAIN_WINDOW" send-outbox-waiting.png

# --- 2. the server is up: "Отправить почту" delivers it once ------------------------------------
start_servers
send_all
wait_until '[ "$(accepted)" = 1 ]' 300 || fail "Отправить почту did not deliver the waiting letter"
wait_until '[ "$(files_in .Outbox)" = 0 ] && [ "$(files_in .Sent)" = 1 ]' ||
    fail "the delivered letter did not move to Отправленные"
# A second "Отправить почту" finds nothing to send; a letter delivered twice would show in the
# count of accepted letters checked after the next ones.
send_all

# --- 3. a wrong address keeps the window open with everything typed ---------------------------
open_compose
fill_compose "Анна <anna@@example.ru>" "" "" "Ошибка в адресе" "Текст"
xdotool key ctrl+Return
# The wrong address takes the focus; a "!" typed three fields further, at the subject's end,
# shows in the title once the keys before it were handled: the window is still open then.
xdotool key Tab Tab Tab End
type_text "!"
SUBJECT="Ошибка в адресе!"
COMPOSE=$(wait_for_window "$SUBJECT") || fail "the window closed despite a wrong address"
screenshot "$COMPOSE" compose-bad-address.png
[ "$(accepted)" = 1 ] || fail "a letter with a wrong address was sent"
# Closing with text typed asks about a draft in a box under the window's own title.
boxes() { xdotool search --onlyvisible --name "^$SUBJECT\$" | wc -l; }
xdotool windowactivate --sync "$COMPOSE"
wmctrl -i -c "$COMPOSE"
wait_until '[ "$(boxes)" -ge 2 ]' 150 || {
    import -window root "$SHOTS/no-draft-question.png"
    fail "no draft question on closing a window with text"
}
BOX=$(xdotool search --onlyvisible --name "^$SUBJECT\$" | grep -vx "$COMPOSE" | head -n 1)
# «Нет» by its accelerator.
press_cyrillic_accelerator "$BOX" н
wait_until_gone "$SUBJECT" "the window did not close on «Нет»"

# --- 4. Cyrillic subject, names and attachment; Cc and Bcc ------------------------------------
ATTACHMENT="$WORK/отчёт за май.txt"
printf 'Строка отчёта\nвторая\n' >"$ATTACHMENT"
open_compose
fill_compose '"Иванова, Анна" <anna@example.ru>' "Пётр <petr@example.ru>" "hidden@example.ru" \
    "Привет из Тески" "Добрый день!"
# "Вложить файл..." and the path typed into the file dialog.
xdotool mousemove --window "$COMPOSE" 159 16 click 1
DIALOG=$(wait_for_window "Вложить файл") || fail "no file dialog"
xdotool windowactivate --sync "$DIALOG"
# The dialog opens in the program's working directory, where the file is: its name typed in
# full, then Enter. When the name's completion popped up, that Enter took it and the dialog is
# still open: one more Enter, only then (another would press the window's focused button).
type_text "$(basename "$ATTACHMENT")"
xdotool key Return
if ! wait_until '! xdotool search --onlyvisible --name "^Вложить файл\$" >/dev/null 2>&1' 100; then
    xdotool windowactivate --sync "$DIALOG" key Return
fi
wait_until_gone "Вложить файл" "the file dialog stayed open"
screenshot "$COMPOSE" compose-window.png
xdotool windowactivate --sync "$COMPOSE" key ctrl+Return
wait_until_gone "Привет из Тески" "the compose window stayed open after sending"
wait_until '[ "$(accepted)" = 2 ]' 300 || fail "the Cyrillic letter did not arrive"
python3 - "$SRV/smtp-out" "$ATTACHMENT" <<'PY' || fail "the Cyrillic letter arrived altered"
import email, email.policy, glob, json, os, sys
out, attachment = sys.argv[1], sys.argv[2]
last = sorted(glob.glob(os.path.join(out, "*.eml")))[-1]
raw = open(last, "rb").read()
meta = json.load(open(last[:-4] + ".json"))
msg = email.message_from_bytes(raw, policy=email.policy.default)
def check(ok, what):
    if not ok:
        sys.exit("FAIL: " + what)
check(str(msg["Subject"]) == "Привет из Тески", "subject %r" % msg["Subject"])
check(msg["From"].addresses[0].display_name == "Иван Петров", "from %r" % msg["From"])
check(msg["To"].addresses[0].display_name == "Иванова, Анна", "to %r" % msg["To"])
check(msg["Cc"].addresses[0].display_name == "Пётр", "cc %r" % msg["Cc"])
check(msg["Bcc"] is None and b"hidden@" not in raw and b"X-Tesk" not in raw, "Bcc in the headers")
check(sorted(meta["rcpt_tos"]) == ["anna@example.ru", "hidden@example.ru", "petr@example.ru"],
      "envelope %r" % meta["rcpt_tos"])
check(meta["tls"] and meta["auth"], "not over TLS with AUTH: %r" % meta)
files = [p for p in msg.iter_attachments()]
check(len(files) == 1 and files[0].get_filename() == os.path.basename(attachment),
      "attachment name %r" % [p.get_filename() for p in files])
check(files[0].get_payload(decode=True) == open(attachment, "rb").read(), "attachment bytes")
check("Добрый день!" in msg.get_body(("plain",)).get_content(), "text")
PY

# --- 5. a refused recipient is named, the letter stays in "Исходящие" -------------------------
open_compose
fill_compose "nobody@example.ru" "" "" "Не дойдёт" "Текст"
xdotool key ctrl+Return
wait_until_gone "Не дойдёт" "the compose window stayed open after sending"
wait_until 'send_error_of | grep -q "nobody@example.ru"' 300 ||
    fail "the refused recipient is not named: $(send_error_of)"
echo "refused: $(send_error_of)"
screenshot "$MAIN_WINDOW" send-refused.png
[ "$(accepted)" = 2 ] || fail "the refused letter was accepted"

wmctrl -c "Tesk - Vadederar"
wait_for_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
echo PASS
