#!/usr/bin/env bash
# The program killed with SIGKILL at several moments of sending 50 queued messages to the real
# SMTP sink: first while caught between the server's acceptance of a message and its reply (the
# sink holds that reply), then each time the sink has taken a share more. After each kill the
# program starts again and "Отправить почту" is given: when a send was cut short, the program
# must ask before sending those messages again (answered «Нет»), and must not ask otherwise.
# At the end every message is in "Отправленные" once and delivered once, or still in
# "Исходящие" (delivered at most once, and then marked as possibly sent); none went twice.
HERE=$(cd "$(dirname "$0")" && pwd)
SERVERS=$HERE/../servers
# The password lives in a private keychain: the whole test runs inside its D-Bus session.
. "$HERE/keyring_lib.sh"
FIXTURE=${TESK_OUTBOX_FIXTURE:-$(dirname "$1")/../tests/tesk_outbox_fixture}
. "$HERE/lib.sh"
. "$HERE/receive_lib.sh"
. "$HERE/send_lib.sh"
[ -x "$FIXTURE" ] || fail "no outbox fixture at $FIXTURE"

total=50
hold=3                       # the sink holds its reply to the 3rd message it accepts
targets="15 27 39"           # later kills: once the sink has accepted this many

MAILTEST_SMTP_HOLD=$hold start_servers
export TESK_EXTRA_CA_FILE=$MAILTEST_CA
seed_window_settings 800 560 40 40
cat >>"$STORE" <<REG

[Mailboxes/1]
"PostBoxName"="Работа"
"NickName"="Иван Петров"
"EMailName"="ivan@example.ru"
"SMTPServer"="localhost:$MAILTEST_SMTP_PORT"
"POPServer"="localhost:$MAILTEST_POP3_PORT"
"Login"="$MAILTEST_USER"
REG
printf '%s' "$MAILTEST_PASS" | secret-tool store --label="Tesk" user "mailbox/1/$MAILTEST_USER" \
    server "Tesk - Vadederar" type plaintext || fail "cannot store the password in the keychain"
"$FIXTURE" 1 "$total" ivan@example.ru anna@example.ru || fail "the messages were not queued"

OUTBOX=$MAIL_ROOT/1/.Outbox
JOURNAL=$MAIL_ROOT/1/sending
outbox_files() { find "$OUTBOX/new" "$OUTBOX/cur" -type f 2>/dev/null | wc -l; }
accepted() { find "$SERVERS_DIR/smtp-out" -name '*.json' 2>/dev/null | wc -l; }
# Messages of the outbox named in the journal of messages in transit: a crash cut their send.
cut_short() {
    local name count=0
    [ -f "$JOURNAL" ] || { echo 0; return; }
    while read -r name; do
        [ -n "$name" ] && [ -n "$(find "$OUTBOX" -type f -name "$name*")" ] && count=$((count + 1))
    done <"$JOURNAL"
    echo "$count"
}
boxes() { program_boxes | wc -l; }

[ "$(outbox_files)" = "$total" ] || fail "$(outbox_files) messages in Исходящие, not $total"
start_display wm

# Starts the program and gives "Отправить почту"; a question must come exactly when a send was
# cut short, and is answered «Нет» (those messages stay in Исходящие).
start_and_send() {
    local expected
    expected=$(cut_short)
    start_main_window
    send_all
    if [ "$expected" -gt 0 ]; then
        wait_until '[ "$(boxes)" -ge 1 ]' 30 || fail "$1: $expected cut short, yet no question"
        local box
        box=$(program_boxes | head -n 1)
        screenshot "$box" send-interrupted-question.png
        # Esc takes «Нет», the box's only way of not sending.
        xdotool windowactivate --sync "$box" key Escape
        wait_until '[ "$(boxes)" = 0 ]' 10 || {
            import -window root "$SHOTS/question-stayed.png"
            fail "$1: the question stayed after «Нет»"
        }
        echo "$1: asked about $expected message(s) cut short" >&2
    fi
}

kill_program() {
    # Sending went on without a box: nothing was asked that need not be.
    [ "$(boxes)" = 0 ] || fail "$1: a question nobody needed"
    kill -KILL "$APP_PID"
    wait "$APP_PID" 2>/dev/null
    echo "$1 killed: accepted $(accepted), outbox $(outbox_files), cut short $(cut_short)" >&2
}

# 1. Caught between the server's acceptance and its reply.
start_and_send "run 1"
wait_until '[ "$(accepted)" -ge "$hold" ]' 60 || fail "run 1: the sink did not take $hold messages"
[ "$(accepted)" = "$hold" ] || fail "the sink did not hold its reply"
kill_program "run 1"
[ "$(cut_short)" = 1 ] || fail "the held message is not in the journal ($(cut_short))"

# 2. Later moments: once the sink has accepted a share more.
run=1
for target in $targets; do
    run=$((run + 1))
    start_and_send "run $run"
    wait_until '[ "$(accepted)" -ge "$target" ]' 60 || fail "run $run: no progress ($(accepted))"
    kill_program "run $run"
done

# 3. The last run goes to the end: only messages cut short stay behind.
start_and_send "last run"
wait_until '[ "$(outbox_files)" = "$(cut_short)" ]' 120 ||
    fail "the last run did not end: outbox $(outbox_files), cut short $(cut_short)"
waiting=$(outbox_files)
[ "$(boxes)" = 0 ] || fail "a box is open after the last run"
wmctrl -c "Tesk - Vadederar"
wait_for_exit

python3 - "$total" "$MAIL_ROOT/1" "$SERVERS_DIR/smtp-out" "$INDEX" <<'PY' || fail "the messages do not add up"
import email, email.policy, glob, os, sqlite3, sys
total, mailbox, out, index = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
def subjects(paths):
    found = {}
    for path in paths:
        with open(path, "rb") as f:
            subject = str(email.message_from_binary_file(f, policy=email.policy.default)["Subject"])
        found.setdefault(subject, []).append(path)
    return found
def folder(name):
    return subjects(glob.glob(os.path.join(mailbox, name, "new", "*")) + glob.glob(os.path.join(mailbox, name, "cur", "*")))
sent, waiting, delivered = folder(".Sent"), folder(".Outbox"), subjects(glob.glob(os.path.join(out, "*.eml")))
db = sqlite3.connect("file:%s?mode=ro" % index, uri=True)
reasons = {}
for subject, error in db.execute("SELECT subject, send_error FROM messages WHERE folder = '.Outbox'"):
    reasons[subject] = error or ""
problems, marked = [], 0
for n in range(1, total + 1):
    s = "Письмо %d" % n
    in_sent, in_outbox, times = len(sent.get(s, [])), len(waiting.get(s, [])), len(delivered.get(s, []))
    if times > 1:
        problems.append("%s delivered %d times" % (s, times))
    if in_sent + in_outbox != 1:
        problems.append("%s: %d in Отправленные, %d in Исходящие" % (s, in_sent, in_outbox))
    if in_sent and times != 1:
        problems.append("%s in Отправленные but delivered %d times" % (s, times))
    if in_outbox:
        if not reasons.get(s, "").startswith("Возможно, уже отправлено"):
            problems.append("%s waits without the mark: %r" % (s, reasons.get(s)))
        marked += times
if marked == 0:
    problems.append("no message was caught between the acceptance and the move")
if problems:
    sys.exit("\n".join(problems))
print("sent %d, waiting %d (delivered %d of them), deliveries %d" %
      (sum(map(len, sent.values())), sum(map(len, waiting.values())), marked, sum(map(len, delivered.values()))))
PY
echo "waiting after the last run: $waiting"
echo PASS
