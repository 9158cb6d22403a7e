#!/usr/bin/env bash
# The customisation file of the real program: written beside the executable at the end of a
# run, read by the next run whichever directory it starts in, the question about a damaged
# file (No keeps it, Yes deletes it), and the user's data folder when the executable's
# directory is not writable.
. "$(dirname "$0")/lib.sh"

app=$APP_DIR
mkdir -p "$WORK/elsewhere"
file=$app/teskmail.dat

# Prints the run counter stored in a customisation file: the first item of its payload, which
# starts after the 20-byte header with the head of a six-item array (the last item is the
# design version).
session_count() {
    local magic bytes
    magic=$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')
    [ "$magic" = 89544b420d0a1a0a ] || { echo "not an arrangement file"; return; }
    read -r -a bytes <<<"$(od -An -tu1 -j 20 -N 6 "$1")"
    [ "${bytes[0]}" = 134 ] || { echo "no arrangement"; return; }
    case ${bytes[1]} in
    24) echo "${bytes[2]}" ;;
    25) echo $((bytes[2] * 256 + bytes[3])) ;;
    *) echo "${bytes[1]}" ;;
    esac
}

# Runs the program in a directory until its main window is up, then closes it.
run_once() {
    start_main_window "$1"
    wmctrl -c "Tesk - Vadederar"
    wait_for_exit
    [ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE (run in $1)"
}

start_display wm

# First run, from the executable's directory: the file appears there.
run_once "$app"
[ -f "$file" ] || fail "no teskmail.dat beside the executable after the first run"
[ "$(session_count "$file")" = 1 ] || fail "first run stored session $(session_count "$file")"

# From another directory, with something unreadable named teskmail.dat there: the run reads
# the file beside the executable, asks nothing, and leaves the other file alone.
echo "not an arrangement" >"$WORK/elsewhere/teskmail.dat"
run_once "$WORK/elsewhere"
xdotool search --name '^Error$' >/dev/null 2>&1 && fail "asked about a file in the current directory"
[ "$(session_count "$file")" = 2 ] || fail "second run stored session $(session_count "$file")"
[ "$(cat "$WORK/elsewhere/teskmail.dat")" = "not an arrangement" ] || fail "the other file changed"

run_once "$app"
[ "$(session_count "$file")" = 3 ] || fail "third run stored session $(session_count "$file")"

# A damaged file: the question comes before the main window; No keeps the file.
head -c 200 /dev/urandom >"$file"
cp "$file" "$WORK/damaged"
start_program "$app"
question=$(wait_for_window "Error") || fail "no question about the damaged file"
xdotool search --onlyvisible --name '^Tesk - Vadederar$' >/dev/null 2>&1 &&
    fail "the main window was shown before the question"
screenshot "$question" damaged-file-question.png
xdotool windowactivate --sync "$question" key Escape
wait_for_window "Tesk - Vadederar" >/dev/null || fail "no main window after No"
cmp -s "$file" "$WORK/damaged" || fail "No did not keep the damaged file"
wmctrl -c "Tesk - Vadederar"
wait_for_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE after No"
[ "$(session_count "$file")" = 1 ] || fail "the run after No stored session $(session_count "$file")"

# Yes deletes it.
cp "$WORK/damaged" "$file"
start_program "$app"
question=$(wait_for_window "Error") || fail "no question about the damaged file"
# The buttons speak Russian: "Да" is pressed by its accelerator.
press_cyrillic_accelerator "$question" д
wait_for_window "Tesk - Vadederar" >/dev/null || fail "no main window after Yes"
[ -e "$file" ] && fail "Yes did not delete the damaged file"
wmctrl -c "Tesk - Vadederar"
wait_for_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE after Yes"

# An installed copy: the executable's directory is not writable, so the file lives in the
# user's data folder, for reading and writing. Root may write anywhere, so the program then
# runs as an ordinary user.
installed=$WORK/installed
mkdir -p "$installed"
cp "$BIN" "$installed/teskmail"
as_user=()
if [ "$(id -u)" = 0 ]; then
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
    user_home=$WORK/user
    mkdir -p "$user_home/home" "$user_home/config" "$user_home/data" "$user_home/run"
    chown -R nobody:nogroup "$user_home"
    chmod 700 "$user_home/run"
    chmod 755 "$WORK"
    export HOME=$user_home/home XDG_CONFIG_HOME=$user_home/config
    export XDG_DATA_HOME=$user_home/data XDG_RUNTIME_DIR=$user_home/run
fi
chmod 555 "$installed"
for run in 1 2; do
    ("${as_user[@]}" sh -c 'cd "$1" && exec "$2"' sh "$WORK" "$installed/teskmail") \
        >"$WORK/program.log" 2>&1 &
    APP_PID=$!
    PIDS+=($APP_PID)
    wait_for_window "Tesk - Vadederar" >/dev/null || fail "no main window (installed, run $run)"
    sleep 0.5
    wmctrl -c "Tesk - Vadederar"
    wait_for_exit
    [ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE (installed, run $run)"
done
chmod 755 "$installed"
[ -e "$installed/teskmail.dat" ] && fail "wrote into the installed directory"
user_file=$XDG_DATA_HOME/Ombrelix/Mailer/teskmail.dat
[ -f "$user_file" ] || fail "no teskmail.dat in the user's data folder"
[ "$(session_count "$user_file")" = 2 ] || fail "the user's file stored $(session_count "$user_file")"

# Neither the executable's directory nor the user's data folder takes the file: one plain
# message captioned with the title once the main window has gone, and a normal end.
chmod 555 "$installed"
blocked=$WORK/blocked
mkdir -p "$blocked"
chmod 555 "$blocked"
export XDG_DATA_HOME=$blocked/data
("${as_user[@]}" sh -c 'cd "$1" && exec "$2"' sh "$WORK" "$installed/teskmail") \
    >"$WORK/program.log" 2>&1 &
APP_PID=$!
PIDS+=($APP_PID)
main=$(wait_for_window "Tesk - Vadederar") || fail "no main window (nowhere to save)"
sleep 0.5
wmctrl -c "Tesk - Vadederar"
message=""
for _ in $(seq 100); do
    message=$(xdotool search --onlyvisible --name '^Tesk - Vadederar$' 2>/dev/null | grep -vx "$main" | head -n 1)
    [ -n "$message" ] && break
    sleep 0.1
done
[ -n "$message" ] || fail "no message when the file could not be saved"
xwininfo -id "$main" >/dev/null 2>&1 && fail "the message came while the main window was there"
screenshot "$message" unable-to-save.png
xdotool windowactivate --sync "$message" key Return
wait_for_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE after the message"
chmod 755 "$installed"
echo PASS
