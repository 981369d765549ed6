# Sourced by the real-host tests. Each test runs in a folder of its own with its own HOME,
# XDG folders and LV2_PATH, so no host reads or writes the user's settings; every server
# it starts is kept by its pid in `pids` and stopped by that pid on exit; every host
# command runs under timeout(1).
#   host_setup OUT_DIR       a fresh OUT_DIR, the environment, the cleanup trap
#   start_jackd BASE RATE    jackd on the dummy driver, waited for; exports JACK_DEFAULT_SERVER
#   start_display            Xvfb (tests/support/xvfb.sh), waited for; exports DISPLAY
#   use_lv2_bundles DIR      LV2_PATH of the test's own with DIR's LV2 bundles
#   fail MESSAGE             prints MESSAGE and the logs of this folder, exits 1
pids=()
hosts_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Last started first: the clients before their JACK server, the server before the
# display; each gets a bounded wait to end by itself before the hard way.
stop_servers() {
  local n pid
  for ((n = ${#pids[@]} - 1; n >= 0; n--)); do
    pid=${pids[$n]}
    kill "$pid" 2>/dev/null || continue
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  pids=()
}

fail() {
  echo "FAILED: $*" >&2
  local log
  for log in ./*.log; do
    [ -f "$log" ] || continue
    echo "--- $log (last lines)" >&2
    tail -n 30 "$log" >&2
  done
  exit 1
}

host_setup() {
  local out=$1
  rm -rf "$out"
  mkdir -p "$out"
  cd "$out"
  export LC_ALL=C LANG=C
  export HOME="$PWD/home" XDG_CONFIG_HOME="$PWD/config" XDG_CACHE_HOME="$PWD/cache" XDG_DATA_HOME="$PWD/data"
  export XDG_RUNTIME_DIR="$PWD/runtime"
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  trap stop_servers EXIT
}

# JACK keeps at most eight servers a machine in a registry, and an entry outlives a
# server that was killed; only a server of the same name takes such an entry back. So
# the servers are named from a small fixed pool: BASE-1 first, the next when one of that
# name is running (another build tree's run of the same test).
# jack_wait -w gives up at once when the server's socket is not there yet, which on a
# loaded machine it may not be for a while: ask again, for at most 15 s, while the
# server lives.
wait_for_jackd() {
  local name=$1 pid=$2
  for _ in $(seq 1 60); do
    kill -0 "$pid" 2>/dev/null || return 1
    if JACK_NO_START_SERVER=1 timeout 5 jack_wait -c -s "$name" 2>>jackd.log | grep -qx running; then return 0; fi
    sleep 0.25
  done
  return 1
}

start_jackd() {
  local base=$1 rate=$2 pid name
  for attempt in $(seq 1 20); do
    name="$base-$(( (attempt - 1) % 4 + 1 ))"
    # A long client timeout: a loaded machine must not cost a client its place.
    jackd --no-realtime -t 10000 -n "$name" -d dummy -r "$rate" -p 256 >jackd.log 2>&1 &
    pid=$!
    if wait_for_jackd "$name" "$pid"; then
      pids+=("$pid")
      export JACK_DEFAULT_SERVER=$name
      # No client may start a server of its own when ours is gone.
      export JACK_NO_START_SERVER=1
      return 0
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    grep -q 'Too many servers\|already active' jackd.log || break
    [ $((attempt % 4)) = 0 ] && sleep 2
  done
  fail "jackd $base did not start"
}

start_display() {
  local xvfb=""
  # shellcheck source=../../support/xvfb.sh
  . "$hosts_dir/../../support/xvfb.sh"
  start_xvfb
  pids+=("$xvfb")
}

# LV2_PATH of this test's own: the LV2 bundles of a folder (which also holds the other
# formats' bundles, which an LV2 host would take for broken bundles), linked into ./lv2.
use_lv2_bundles() {
  local bundle
  mkdir -p lv2
  for bundle in "$1"/*.lv2; do ln -s "$bundle" lv2/; done
  export LV2_PATH="$PWD/lv2"
}

