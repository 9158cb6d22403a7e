#!/bin/bash
# Stops the servers start.sh started in DIR (by their pid files) and deletes DIR unless --keep.
# Usage: stop.sh DIR [--keep]
set -u
DIR=${1:?usage: stop.sh DIR [--keep]}
[ -f "$DIR/dovecot.conf" ] || { echo "$DIR is not a mail test directory" >&2; exit 1; }
alive() {   # a zombie has exited already; only its parent has not looked yet
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  [ "$(echo "${stat##*) }" | cut -d' ' -f1)" != Z ]
}
pids=()
for f in "$DIR/run/master.pid" "$DIR/run/smtp.pid"; do
  [ -f "$f" ] || continue
  p=$(cat "$f")
  kill -0 "$p" 2>/dev/null || continue
  # dovecot's children may outlive their master for a moment and still write into DIR
  pids+=("$p" $(pgrep -P "$p" || true))
  kill -TERM "$p" 2>/dev/null
done
# These servers hold nothing worth a graceful shutdown (the sink syncs each message before
# answering), so they get half a second, then KILL, with the dovecot master's children.
for _ in $(seq 1 25); do
  alive=0
  for p in "${pids[@]}"; do alive "$p" && alive=1; done
  [ $alive = 0 ] && break
  sleep 0.02
done
for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null; done
for _ in $(seq 1 100); do   # KILL is not instant either
  alive=0
  for p in "${pids[@]}"; do alive "$p" && alive=1; done
  [ $alive = 0 ] && break
  sleep 0.02
done
[ "${2:-}" = "--keep" ] || rm -rf "$DIR"
exit 0
