#!/bin/bash
# Starts throw-away mail servers for the tests, all state in one directory, on 127.0.0.1:
#   dovecot POP3 (STLS) and POP3S serving one Maildir user,
#   smtp_sink.py: SMTP (STARTTLS, then AUTH PLAIN/LOGIN) and SMTPS, writing each message to a file.
# Usage: start.sh [DIR]   (DIR defaults to a new mktemp -d); prints DIR on success.
# "source DIR/env.sh" then gives MAILTEST_* (ports, user, password, CA, Maildir, outbox).
#
# Options, as environment variables:
#   MAILTEST_PORT_BASE=N        ports N+110 POP3, N+995 POP3S, N+25 SMTP, N+465 SMTPS;
#                               unset: free ports are picked
#   MAILTEST_USER / MAILTEST_PASS     credentials (test / secret)
#   MAILTEST_CERT=ca|self-signed|wrong-host
#                               server certificate: signed by the throw-away CA for localhost
#                               (default), self-signed, or CA-signed for mail.example.ru only
#   MAILTEST_NO_TLS=1           no TLS at all: POP3 without STLS, SMTP without STARTTLS (AUTH in
#                               clear), no POP3S/SMTPS (their ports are 0)
#   MAILTEST_SMTP_PLAIN_AUTH=1  plain SMTP port accepts AUTH without STARTTLS
#   MAILTEST_SMTP_REJECT=a@x,b@y    these recipients get "550" at RCPT TO
#   MAILTEST_SMTP_SIZE=N        announce SIZE N (and refuse bigger messages); unset: no SIZE
#   MAILTEST_SMTP_HOLD=N        the N-th accepted message is written, then its "250" waits until
#                               the file DIR/smtp-release exists (a client caught between the
#                               server's acceptance and its reply)
#   MAILTEST_WAIT_SECONDS=N     how long to wait for the ports (default 10)
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
DIR=${1:-$(mktemp -d "${TMPDIR:-/tmp}/mailtest.XXXXXX")}
mkdir -p "$DIR" && DIR=$(cd "$DIR" && pwd)
PY=/usr/bin/python3   # Debian's python3 has aiosmtpd; a pyenv/venv python3 earlier in PATH may not
for bin in /usr/sbin/dovecot openssl $PY; do
  command -v "$bin" >/dev/null || { echo "missing $bin (packages dovecot-core dovecot-pop3d python3-aiosmtpd openssl)" >&2; exit 1; }
done

free_ports() {   # prints N ports the kernel reports free right now
  $PY -c 'import socket,sys
socks=[socket.socket() for _ in range(int(sys.argv[1]))]
for s in socks: s.bind(("127.0.0.1",0))
print(" ".join(str(s.getsockname()[1]) for s in socks))' "$1"
}
if [ -n "${MAILTEST_PORT_BASE:-}" ]; then
  B=$MAILTEST_PORT_BASE
  POP3_PORT=$((B+110)); POP3S_PORT=$((B+995)); SMTP_PORT=$((B+25)); SMTPS_PORT=$((B+465))
else
  read -r POP3_PORT POP3S_PORT SMTP_PORT SMTPS_PORT < <(free_ports 4)
fi
NO_TLS=${MAILTEST_NO_TLS:-}
[ -n "$NO_TLS" ] && { POP3S_PORT=0; SMTPS_PORT=0; }
USER_NAME=${MAILTEST_USER:-test}; USER_PASS=${MAILTEST_PASS:-secret}
CERT_KIND=${MAILTEST_CERT:-ca}

# Dovecot refuses to run its login processes as root and refuses mail access as uid 0: as root
# it runs them as the packaged dovecot/dovenull users and the Maildir belongs to "mail".
if [ "$(id -u)" = 0 ]; then
  INTERNAL_USER=dovecot; INTERNAL_GROUP=dovecot; LOGIN_USER=dovenull; MAIL_USER=mail; MAIL_GROUP=mail
  CHROOT=""
else
  INTERNAL_USER=$(id -un); INTERNAL_GROUP=$(id -gn); LOGIN_USER=$INTERNAL_USER
  MAIL_USER=$INTERNAL_USER; MAIL_GROUP=$INTERNAL_GROUP
  CHROOT="chroot ="   # a process that is not root cannot chroot
fi
MAIL_UID=$(id -u "$MAIL_USER"); MAIL_GID=$(getent group "$MAIL_GROUP" | cut -d: -f3)

mkdir -p "$DIR"/{run,state,log,tls,smtp-out} "$DIR/home/$USER_NAME/Maildir"/{cur,new,tmp}
chmod 755 "$DIR"

# 1. A throw-away CA with a localhost certificate, plus the certificates for the untrusted cases.
make_certs() (
  cd "$DIR/tls"
  key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }
  key ca.key
  openssl req -x509 -new -key ca.key -days 30 -subj "/CN=Tesk test CA/O=Tesk tests" -out ca.crt \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
  signed() {   # name, CN, SAN
    key "$1.key"
    openssl req -new -key "$1.key" -subj "/CN=$2/O=Tesk tests" -out "$1.csr" 2>/dev/null
    printf 'subjectAltName=%s\nextendedKeyUsage=serverAuth\n' "$3" > "$1.ext"
    openssl x509 -req -in "$1.csr" -CA ca.crt -CAkey ca.key -CAcreateserial -days 30 \
      -extfile "$1.ext" -out "$1.crt" 2>/dev/null
  }
  signed localhost localhost "DNS:localhost,IP:127.0.0.1,IP:::1"
  signed wrong-host mail.example.ru "DNS:mail.example.ru"
  key self-signed.key
  openssl req -x509 -new -key self-signed.key -days 30 -subj "/CN=localhost/O=Self-signed" \
    -addext "subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1" -out self-signed.crt 2>/dev/null
  chmod 600 ./*.key
)
[ -f "$DIR/tls/ca.crt" ] || make_certs
case $CERT_KIND in
  ca) CERT=localhost ;;
  self-signed|wrong-host) CERT=$CERT_KIND ;;
  *) echo "MAILTEST_CERT must be ca, self-signed or wrong-host" >&2; exit 1 ;;
esac
SERVER_CRT=$DIR/tls/$CERT.crt; SERVER_KEY=$DIR/tls/$CERT.key
# the SMTP sink runs as root or as the caller; dovecot reads its key before dropping privileges

# 2. dovecot
chown -R "$MAIL_USER:$MAIL_GROUP" "$DIR/home"
printf '%s:{PLAIN}%s:%s:%s::%s::\n' "$USER_NAME" "$USER_PASS" "$MAIL_UID" "$MAIL_GID" \
  "$DIR/home/$USER_NAME" > "$DIR/passwd"
if [ -n "$NO_TLS" ]; then
  SSL_CONF="ssl = no"; POP3S_LISTENER=""
else
  SSL_CONF="ssl = yes
ssl_cert = <$SERVER_CRT
ssl_key = <$SERVER_KEY
ssl_min_protocol = TLSv1.2"
  POP3S_LISTENER="inet_listener pop3s {
    port = $POP3S_PORT
    ssl = yes
  }"
fi
cat > "$DIR/dovecot.conf" <<CONF
base_dir = $DIR/run
state_dir = $DIR/state
instance_name = tesk-mailtest-$POP3_PORT
log_path = $DIR/log/dovecot.log
protocols = pop3
listen = 127.0.0.1
default_internal_user = $INTERNAL_USER
default_internal_group = $INTERNAL_GROUP
default_login_user = $LOGIN_USER
first_valid_uid = 0
mail_location = maildir:~/Maildir
disable_plaintext_auth = no
auth_mechanisms = plain login
# tests try wrong passwords on purpose; the default 2 s delay only slows them
auth_failure_delay = 0
passdb {
  driver = passwd-file
  args = scheme=PLAIN $DIR/passwd
}
userdb {
  driver = passwd-file
  args = $DIR/passwd
}
$SSL_CONF
# IMAP UID + UIDVALIDITY: stable while the Maildir is kept
pop3_uidl_format = %08Xu%08Xv
service anvil {
  $CHROOT
}
service pop3-login {
  $CHROOT
  inet_listener pop3 {
    port = $POP3_PORT
  }
  $POP3S_LISTENER
}
CONF
/usr/sbin/dovecot -c "$DIR/dovecot.conf"

# 3. SMTP sink
SINK_ARGS=(--dir "$DIR" --host 127.0.0.1 --smtp-port "$SMTP_PORT" --smtps-port "$SMTPS_PORT"
           --user "$USER_NAME" --password "$USER_PASS" --cert "$SERVER_CRT" --key "$SERVER_KEY")
[ -n "${MAILTEST_SMTP_PLAIN_AUTH:-}" ] && SINK_ARGS+=(--plain-auth)
[ -n "$NO_TLS" ] && SINK_ARGS+=(--no-tls)
[ -n "${MAILTEST_SMTP_REJECT:-}" ] && SINK_ARGS+=(--reject "$MAILTEST_SMTP_REJECT")
[ -n "${MAILTEST_SMTP_SIZE:-}" ] && SINK_ARGS+=(--size "$MAILTEST_SMTP_SIZE")
[ -n "${MAILTEST_SMTP_HOLD:-}" ] && SINK_ARGS+=(--hold "$MAILTEST_SMTP_HOLD" --release "$DIR/smtp-release")
$PY "$HERE/smtp_sink.py" "${SINK_ARGS[@]}" >"$DIR/log/smtp.log" 2>&1 &
echo $! > "$DIR/run/smtp.pid"

cat > "$DIR/env.sh" <<ENV
export MAILTEST_DIR=$DIR
export MAILTEST_HOST=127.0.0.1
export MAILTEST_USER=$USER_NAME
export MAILTEST_PASS=$USER_PASS
export MAILTEST_POP3_PORT=$POP3_PORT
export MAILTEST_POP3S_PORT=$POP3S_PORT
export MAILTEST_SMTP_PORT=$SMTP_PORT
export MAILTEST_SMTPS_PORT=$SMTPS_PORT
export MAILTEST_CA=$DIR/tls/ca.crt
export MAILTEST_SERVER_CERT=$SERVER_CRT
export MAILTEST_MAILDIR=$DIR/home/$USER_NAME/Maildir
export MAILTEST_OUTBOX=$DIR/smtp-out
export MAILTEST_DOVECOT_CONF=$DIR/dovecot.conf
export MAILTEST_MAIL_OWNER=$MAIL_USER:$MAIL_GROUP
export MAILTEST_MAIL_UID=$MAIL_UID
export MAILTEST_MAIL_GID=$MAIL_GID
ENV

# 4. Ready when every port accepts a connection (bounded wait).
WAIT=${MAILTEST_WAIT_SECONDS:-10}
for _ in $(seq 1 $((WAIT * 20))); do
  ok=1
  for p in $POP3_PORT $POP3S_PORT $SMTP_PORT $SMTPS_PORT; do
    [ "$p" = 0 ] && continue
    (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { ok=0; break; }
  done
  [ $ok = 1 ] && { echo "$DIR"; exit 0; }
  sleep 0.05
done
echo "mail servers did not come up in $WAIT s; logs in $DIR/log:" >&2
tail -n 5 "$DIR/log/"* >&2 || true
"$HERE/stop.sh" "$DIR" --keep || true
exit 1
