# Shared helpers for the end-to-end tests: a private X display (with a window manager when
# asked), a private home and config, the program under test, and cleanup on every way out.
set -u

WORK=$(mktemp -d "${TMPDIR:-/tmp}/tesk-e2e.XXXXXX")
# A private copy of the program in APP_DIR: its saved arrangement lives beside it, so runs of
# other tests never change what this one sees, and each test starts from a program's first run.
APP_DIR=$WORK/bin
mkdir -p "$APP_DIR"
cp "$1" "$APP_DIR/teskmail" || { echo "FAIL: cannot copy $1" >&2; exit 1; }
BIN=$APP_DIR/teskmail
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/config XDG_DATA_HOME=$WORK/data
export XDG_RUNTIME_DIR=$WORK/run
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
# The program's per-user store (window settings, mailboxes) in the private config.
STORE=$XDG_CONFIG_HOME/Ombrelix/Mailer.reg
SHOTS=$WORK/shots
mkdir -p "$SHOTS"
PIDS=()

cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    [ -n "${TESK_E2E_KEEP:-}" ] && { echo "kept $WORK" >&2; return; }
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Seeds the store with the main window in the normal state at the outer bounds given:
# width height left top.
seed_window_settings() {
    mkdir -p "$(dirname "$STORE")"
    printf 'Registry Settings 1\n\n[Option]\n"Width"="%s"\n"Heigth"="%s"\n"Left"="%s"\n"Top"="%s"\n"WinState"="0"\n' \
        "$1" "$2" "$3" "$4" >"$STORE"
}

# Starts Xvfb on a free display that the server picks itself (so tests running side by side
# never take the same one); "wm" also starts openbox for frames and close requests. Without
# -noreset the server resets whenever its last client leaves (the probe below), and a client
# connecting just then is turned away.
start_display() {
    local n=""
    Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 \
        3>"$WORK/display" &
    PIDS+=($!)
    for _ in $(seq 100); do
        n=$(head -n 1 "$WORK/display" 2>/dev/null)
        [ -n "$n" ] && break
        sleep 0.1
    done
    [ -n "$n" ] || fail "Xvfb did not start"
    export DISPLAY=":$n"
    for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    xdpyinfo >/dev/null 2>&1 || fail "Xvfb did not start"
    if [ "${1:-}" = wm ]; then
        openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
        PIDS+=($!)
        for _ in $(seq 100); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done
        wmctrl -m >/dev/null 2>&1 || fail "the window manager did not start"
    fi
}

# Starts the program in the given directory (default: the work directory); sets APP_PID.
start_program() {
    (cd "${1:-$WORK}" && exec "$BIN") >"$WORK/program.log" 2>&1 &
    APP_PID=$!
    PIDS+=($APP_PID)
}

# Starts the program (in the given directory) and waits until its main window is up and has
# settled; sets MAIN_WINDOW to its id.
start_main_window() {
    start_program "$@"
    MAIN_WINDOW=$(wait_for_window "Tesk - Vadederar") || fail "no main window${1:+ (run in $1)}"
    sleep 1
}

# Prints the id of the viewable window with exactly this name, waiting up to 10 s.
wait_for_window() {
    local id
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

# Waits up to 5 s until no viewable window has exactly this name; fails with the message if one
# is still there.
wait_until_gone() {
    for _ in $(seq 50); do
        xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    fail "$2"
}

# Waits for the program to end and sets EXIT_CODE; fails after 10 s.
wait_for_exit() {
    for _ in $(seq 100); do
        kill -0 "$APP_PID" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$APP_PID" 2>/dev/null && fail "the program did not end"
    wait "$APP_PID"
    EXIT_CODE=$?
}

# Saves a screenshot of a window; with TESK_UPDATE_SCREENSHOTS=1 also into docs/screenshots.
# Outer bounds (frame included) of a window: left top width height.
outer_geometry() {
    local extents l r t b x y w h
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ' ')
    IFS=, read -r l r t b <<<"${extents:-0,0,0,0}"
    eval "$(xwininfo -id "$1" | awk '/Absolute upper-left X/ {print "x=" $NF}
        /Absolute upper-left Y/ {print "y=" $NF} /Width:/ {print "w=" $NF} /Height:/ {print "h=" $NF}')"
    echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}

# Waits until the window's outer bounds read the same three times 0.2 s apart (up to 10 s),
# then prints them.
settled_outer_geometry() {
    local last="" now same=0
    for _ in $(seq 50); do
        now=$(outer_geometry "$1")
        if [ "$now" = "$last" ]; then
            same=$((same + 1))
            [ $same -ge 2 ] && break
        else
            same=0
        fi
        last=$now
        sleep 0.2
    done
    echo "$now"
}

screenshot() {
    local window=$1 name=$2
    sleep 0.3
    import -window "$window" "$SHOTS/$name" || fail "screenshot $name"
    if [ "${TESK_UPDATE_SCREENSHOTS:-0}" = 1 ] && [ -n "${TESK_SCREENSHOTS:-}" ]; then
        cp "$SHOTS/$name" "$TESK_SCREENSHOTS/$name"
    fi
}

# Gives each Cyrillic letter of the text (its capital on the shifted level) a spare key of its
# own, and lets the program see the new map. xdotool would otherwise remap a spare key for each
# press and put it back at once, and a program slow to read the new map gets another letter or
# none. MAPPED_KEYS gathers the keys taken until unmap_cyrillic_keys.
MAPPED_KEYS=()
map_cyrillic_keys() {
    local LC_ALL=C.UTF-8 text=$1 i c lower upper
    local -a spare
    mapfile -t spare < <(xmodmap -pke | awk 'NF == 3 {print $2}')
    local -A mapped=()
    for ((i = 0; i < ${#text}; i++)); do
        c=${text:i:1}
        lower=${c,,}
        [[ $c == [[:ascii:]] || -n ${mapped[$lower]:-} || ${#spare[@]} -eq 0 ]] && continue
        upper=${c^^}
        xmodmap -e "keycode ${spare[0]} = $(printf 'U%04X U%04X' "'$lower" "'$upper")"
        mapped[$lower]=${spare[0]}
        MAPPED_KEYS+=("${spare[0]}")
        spare=("${spare[@]:1}")
    done
    [ ${#mapped[@]} -gt 0 ] && sleep 0.3
    return 0
}

# Gives the keys taken back, in one go: a test that types many texts
# would otherwise run out of them, and every change of the map makes each client (the window
# manager most slowly) read it again. Key events already handled keep their letters.
unmap_cyrillic_keys() {
    local -a reset=()
    local key
    for key in "${MAPPED_KEYS[@]}"; do
        reset+=(-e "keycode $key =")
    done
    [ ${#reset[@]} -gt 0 ] && xmodmap "${reset[@]}"
    MAPPED_KEYS=()
    return 0
}

# Types text as the user would.
type_text() {
    map_cyrillic_keys "$1"
    LC_ALL=C.UTF-8 xdotool type --delay 50 "$1"
    sleep 0.3
    unmap_cyrillic_keys
}

# Presses a button of a box by its Cyrillic accelerator (alt and the letter), on a key of its own.
# The key stays taken until the next typing is done: the box must read the letter with the map
# it has, not after the key was given back.
press_cyrillic_accelerator() { # window letter
    map_cyrillic_keys "$2"
    LC_ALL=C.UTF-8 xdotool windowactivate --sync "$1" key "alt+$(printf 'U%04X' "'$2")"
}

# The accessibility bus of this session (run the script inside dbus-run-session), for the
# program and for the probe, PROBE: asking the session bus for its address starts it
# (at-spi-bus-launcher, activated by D-Bus, so that exactly one runs and goes with the session).
PROBE=(/usr/bin/python3 "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/atspi_probe.py")
start_accessibility_bus() {
    local address=""
    for _ in $(seq 100); do
        address=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
            org.a11y.Bus.GetAddress 2>/dev/null | tr -d ' ')
        [ -n "$address" ] && break
        sleep 0.1
    done
    [ -n "$address" ] || fail "the accessibility bus did not start"
    # Both find the bus through the session bus. (Qt 6.4 given AT_SPI_BUS_ADDRESS as well
    # never shows itself on it.)
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
}
