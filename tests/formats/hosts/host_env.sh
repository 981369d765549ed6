# Sourced by the real-host tests. Each test runs in a folder of its own with its own HOME,
# XDG folders and LV2_PATH, so no host reads or writes the user's settings; every server
# it starts is kept by its pid in `pids` and stopped by that pid on exit; every host
# command runs under timeout(1).
#   host_setup OUT_DIR       a fresh OUT_DIR, the environment, the cleanup trap
#   start_display            Xvfb (tests/support/xvfb.sh), waited for; exports DISPLAY
#   use_lv2_bundles DIR      LV2_PATH of the test's own with DIR's LV2 bundles
#   fail MESSAGE             prints MESSAGE and the logs of this folder, exits 1
# and the JACK server and the waits of tests/support/jack.sh and xvfb.sh.
pids=()
hosts_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../../support/jack.sh
. "$hosts_dir/../../support/jack.sh"
# shellcheck source=../../support/xvfb.sh
. "$hosts_dir/../../support/xvfb.sh"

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

start_display() {
  local xvfb=""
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

