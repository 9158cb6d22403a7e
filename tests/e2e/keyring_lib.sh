# Sourced first by a test that uses the system keychain: the test runs again inside a private
# D-Bus session with an unlocked gnome-keyring (tests/servers/keyring-session.sh), whose files
# live in a home of its own, never the user's. Inside that session the test goes on past here.
if [ -z "${TESK_KEYRING_INNER:-}" ]; then
    TESK_KEYRING_HOME=$(mktemp -d "${TMPDIR:-/tmp}/tesk-keyring.XXXXXX")
    export TESK_KEYRING_HOME HOME=$TESK_KEYRING_HOME XDG_DATA_HOME=$TESK_KEYRING_HOME/data \
        XDG_CONFIG_HOME=$TESK_KEYRING_HOME/config XDG_RUNTIME_DIR=$TESK_KEYRING_HOME/run
    mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
    "$(dirname "${BASH_SOURCE[0]}")/../servers/keyring-session.sh" "$0" "$@"
    rc=$?
    rm -rf "$TESK_KEYRING_HOME"
    exit $rc
fi
