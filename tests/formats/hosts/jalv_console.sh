#!/usr/bin/env bash
# jalv's console host on a JACK server of this test's own (the dummy driver): each
# plug-in is instantiated, shows its ports to JACK, runs for a few seconds and quits
# with exit 0 when its standard input closes (jalv ends at the end of its input, so a
# FIFO held open by a sleep feeds it).
#   jalv_console.sh OUT_DIR BUNDLES_DIR URI:PORT_WANTED...
# PORT_WANTED is one JACK port name the plug-in must show (without the client name).
set -euo pipefail
out=$1
bundles=$2
shift 2
. "$(dirname "${BASH_SOURCE[0]}")/host_env.sh"
host_setup "$out"
use_lv2_bundles "$bundles"

start_jackd daw-hosts-jalv 48000

for entry in "$@"; do
  uri=${entry%:*}
  port=${entry##*:}
  log="jalv-$(echo "$uri" | tr -c 'a-zA-Z0-9\n' _).log"
  rm -f input.fifo
  mkfifo input.fifo
  sleep 60 >input.fifo &
  holder=$!
  pids+=("$holder")
  timeout 30 jalv -n "client$$" "$uri" <input.fifo >"$log" 2>&1 &
  jalv=$!
  wait_for_jack_port "^client$$:$port\$" "$jalv" >/dev/null || fail "jalv showed no port $port for $uri"
  sleep 2
  kill -0 "$jalv" 2>/dev/null || fail "jalv ended early with $uri"
  kill "$holder"
  status=0
  wait "$jalv" || status=$?
  [ "$status" = 0 ] || fail "jalv with $uri ended with $status"
  if timeout 5 jack_lsp 2>/dev/null | grep -q "^client$$:"; then fail "jalv's ports outlived it"; fi
  echo "jalv ran $uri and quit cleanly"
done
