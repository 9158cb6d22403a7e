# Helpers of the receive tests: real mail servers in the work directory, a mailbox seeded in the
# store, Russian messages in several charsets, and what the program's index and the server hold.
# Source after lib.sh.
SERVERS_DIR=$WORK/servers
SERVERS_SCRIPTS=$(cd "$(dirname "${BASH_SOURCE[0]}")/../servers" && pwd)
MAIL_ROOT=$XDG_DATA_HOME/Ombrelix/Mailer/Mail
INDEX=$MAIL_ROOT/index.sqlite

# Starts the servers (MAILTEST_* options as for start.sh) and stops them on every way out.
start_servers() {
    # Dovecot drops to other users: the directories above its own must be searchable.
    chmod 755 "$WORK"
    "$SERVERS_SCRIPTS/start.sh" "$SERVERS_DIR" >"$WORK/servers.log" 2>&1 || {
        cat "$WORK/servers.log" >&2
        fail "the mail servers did not start"
    }
    # shellcheck disable=SC1091
    . "$SERVERS_DIR/env.sh"
    trap '"$SERVERS_SCRIPTS/stop.sh" "$SERVERS_DIR" ${TESK_E2E_KEEP:+--keep} >/dev/null 2>&1; cleanup' EXIT
}

# Puts one message (stdin) into the POP3 user's Maildir, owned as dovecot needs it.
add_server_message() {
    local name
    name=$(printf '%s.%s.M%sP%s.tesk' "$(date +%s)" "$RANDOM$RANDOM" "$RANDOM" "$$")
    cat >"$MAILTEST_MAILDIR/tmp/$name"
    chown "$MAILTEST_MAIL_OWNER" "$MAILTEST_MAILDIR/tmp/$name"
    mv "$MAILTEST_MAILDIR/tmp/$name" "$MAILTEST_MAILDIR/new/$name"
}

server_count() {
    find "$MAILTEST_MAILDIR/new" "$MAILTEST_MAILDIR/cur" -type f | wc -l
}

# Seeds the store with mailbox 1 (values as "name"="value" lines after the wizard's) and window
# settings.
seed_mailbox() {
    seed_window_settings 900 640 60 40
    {
        printf '\n[Mailboxes/1]\n"PostBoxName"="Работа"\n"NickName"="Иван"\n'
        printf '"EMailName"="%s"\n"SMTPServer"="localhost:%s"\n"POPServer"="localhost:%s"\n' \
            "$MAILTEST_USER" "$MAILTEST_SMTP_PORT" "$1"
        shift
        printf '%s\n' "$@"
    } >>"$STORE"
}

# Changes one value of mailbox 1 in the store while the program runs (it reads them afresh).
set_mailbox_value() {
    python3 - "$STORE" "$1" "$2" <<'PY'
import re, sys
path, name, value = sys.argv[1:]
text = open(path, encoding='utf-8').read()
head = '[Mailboxes/1]\n'
start = text.index(head) + len(head)
end = text.find('\n[', start)
end = len(text) if end < 0 else end + 1
section = [l for l in text[start:end].split('\n') if l and not l.startswith('"%s"=' % name)]
section.append('"%s"="%s"' % (name, value))
open(path, 'w', encoding='utf-8').write(text[:start] + '\n'.join(section) + '\n' + text[end:])
PY
}

stored_value() {
    awk -v head="[Mailboxes/1]" '$0 == head {on = 1; next} /^\[/ {on = 0} on' "$STORE" |
        sed -n "s/^\"$1\"=\"\\(.*\\)\"\$/\\1/p"
}

# Rows of mailbox 1's inbox in the program's index.
index_count() {
    [ -f "$INDEX" ] || { echo 0; return; }
    index_query "SELECT count(*) FROM message m JOIN folders f ON m.folder_id = f.id WHERE f.mailbox = 1 AND f.folder = '';"
}

index_query() {
    sqlite3 -readonly -cmd '.timeout 5000' "$INDEX" "$1" 2>/dev/null
}

# Message files in mailbox 1's inbox.
inbox_files() {
    find "$MAIL_ROOT/1/new" "$MAIL_ROOT/1/cur" -type f 2>/dev/null | wc -l
}

# Waits up to $2 seconds (default 30) until the command in $1 succeeds.
wait_until() {
    local limit=$(( ${2:-30} * 10 ))
    for _ in $(seq "$limit"); do
        eval "$1" && return 0
        sleep 0.1
    done
    return 1
}

# Answers the password question: types the password and confirms with Enter.
answer_password() {
    local dialog
    wait_until 'xdotool search --onlyvisible --name "^Пароль\$" >/dev/null 2>&1' 60 ||
        fail "${2:-}: no password question"
    dialog=$(wait_for_window "Пароль") || fail "${2:-}: no password question"
    xdotool windowactivate --sync "$dialog" 2>/dev/null
    sleep 0.3
    type_text "$1"
    xdotool key Return
    wait_until '! xdotool search --onlyvisible --name "^Пароль\$" >/dev/null 2>&1' 10 ||
        { import -window root "$WORK/stayed.png"; fail "${2:-}: the password question stayed open"; }
}

# Presses F5 in the main window.
receive_all() {
    xdotool windowactivate --sync "$MAIN_WINDOW" 2>/dev/null
    xdotool key F5
}

# Sessions dovecot logged as ended, and what the last one fetched ("retr=N/bytes").
dovecot_logouts() {
    local count
    count=$(grep -c 'Disconnected: Logged out' "$SERVERS_DIR/log/dovecot.log" 2>/dev/null)
    echo "${count:-0}"
}
last_retr() {
    grep 'Disconnected: Logged out' "$SERVERS_DIR/log/dovecot.log" | tail -n 1 | grep -o 'retr=[0-9]*' | cut -d= -f2
}

# Dovecot's POP3 session processes (children of its master, named "pop3"), one pid a line.
pop3_session_pids() {
    local master pid stat ppid
    master=$(cat "$SERVERS_DIR/run/master.pid" 2>/dev/null) || return 0
    for pid in /proc/[0-9]*; do
        stat=$(cat "$pid/stat" 2>/dev/null) || continue
        # "pid (comm) state ppid ..."
        [[ $stat == *" (pop3) "* ]] || continue
        read -r _ ppid _ <<<"${stat##*) }"
        [ "$ppid" = "$master" ] && echo "${pid#/proc/}"
    done
}

# The texts of the receive's report box, once it is up (over AT-SPI: start_accessibility_bus
# first), one a line.
report_texts() {
    wait_until 'xdotool search --onlyvisible --name "^Получение почты\$" >/dev/null 2>&1' "${1:-60}" ||
        return 1
    "${PROBE[@]}" "$APP_PID" texts "Получение почты"
}

# The number of report boxes on the screen.
report_count() {
    xdotool search --onlyvisible --name '^Получение почты$' 2>/dev/null | wc -l
}

# Closes the report box with Enter and waits until it is gone.
close_report() {
    local box
    box=$(wait_for_window "Получение почты") || fail "no report to close"
    xdotool windowactivate --sync "$box" 2>/dev/null
    xdotool key Return
    wait_until_gone "Получение почты" "the report did not close"
}

# Opens the "Ящик" menu with the mouse and prints its entries as a screen reader reads them;
# then closes it with Esc. Fails when the window does not answer.
mailbox_menu_answers() {
    local entries
    xdotool mousemove --window "$MAIN_WINDOW" 69 12 click 1
    entries=$("${PROBE[@]}" "$APP_PID" menu "Ящик") || fail "${1:-}: the Ящик menu did not open"
    xdotool key Escape
    grep -q '^Получить почту' <<<"$entries" || fail "${1:-}: the Ящик menu lacks its entries: $entries"
}

# Peak and current resident memory of the program, in KiB: "peak current".
program_memory() {
    awk '/^VmHWM:/ {peak = $2} /^VmRSS:/ {now = $2} END {print peak, now}' "/proc/$APP_PID/status"
}
