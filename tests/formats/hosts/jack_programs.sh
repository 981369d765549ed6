#!/usr/bin/env bash
# The JACK programs against a JACK server of this test's own (the dummy driver): each
# starts, shows its ports, runs for a few seconds and ends with exit 0 on SIGTERM,
# taking its ports with it.
#   jack_programs.sh OUT_DIR PROGRAM:PORT_WANTED...
set -euo pipefail
out=$1
shift
. "$(dirname "${BASH_SOURCE[0]}")/host_env.sh"
host_setup "$out"

start_jackd daw-hosts-programs 48000

for entry in "$@"; do
  program=${entry%%:*}
  port=${entry#*:}
  name=$(basename "$program")
  timeout 30 "$program" >"$name.log" 2>&1 &
  pid=$!
  shown=$(wait_for_jack_port ":$port\$" "$pid") || fail "$name showed no port $port"
  client=${shown%%:*}
  sleep 2
  kill -0 "$pid" 2>/dev/null || fail "$name ended early"
  kill -TERM "$pid"
  status=0
  wait "$pid" || status=$?
  [ "$status" = 0 ] || fail "$name ended with $status on SIGTERM"
  if timeout 5 jack_lsp 2>/dev/null | grep -q "^$client:"; then fail "$name's ports outlived it"; fi
  echo "$name ran as JACK client \"$client\" and stopped cleanly on SIGTERM"
done
