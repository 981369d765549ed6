#!/usr/bin/env bash
# One save and one load through Windows' own file dialogs: modhost.exe under Wine lets
# the DLL show them (--system-dialogs) on an X server of this test's own, and xdotool
# types into them, found by their titles. Every wait is bounded.
#   real_dialogs_under_xvfb.sh MODHOST_EXE PLUGIN_DLL WINEPREFIX OUT_DIR
# The test runs alone (ctest RUN_SERIAL): it stops the prefix's wineserver first and last,
# so that the wineserver and desktop it starts know only this test's display.
set -euo pipefail
modhost=$1
plugin=$2
prefix=$3
out=$4

rm -rf "$out"
mkdir -p "$out"
cd "$out"
export WINEDEBUG=-all LC_ALL=C LANG=C
export WINEPREFIX="$prefix"
timeout 20 wineserver -k 2>/dev/null || true

host=""
xvfb=""
cleanup() {
  [ -n "$host" ] && kill "$host" 2>/dev/null || true
  timeout 20 wineserver -k 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  for f in save.out load.out xvfb.log; do [ -f "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }; done
  exit 1
}

# shellcheck source=../../../support/xvfb.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../../support/xvfb.sh"
start_xvfb

# Types a file name into the dialog's name box, which has the focus, and presses Return.
answer() {
  local id=$1 name=$2 focused=""
  # A window just mapped may not take the focus yet: a few tries, a few seconds in all.
  for _ in $(seq 1 20); do
    timeout 5 xdotool windowfocus --sync "$id" 2>/dev/null && { focused=1; break; }
    sleep 0.25
  done
  [ -n "$focused" ] || fail "could not focus the dialog"
  sleep 0.3
  timeout 10 xdotool key --clearmodifiers ctrl+a
  timeout 20 xdotool type --delay 30 "$name"
  timeout 10 xdotool key Return
}

finish_host() {
  local status=0
  wait "$host" || status=$?
  host=""
  [ "$status" -eq 0 ] || fail "modhost.exe ended with $status"
}

# Lines of a Windows program end in CR LF.
pin_line() { tr -d "\r" <"$2" | grep -m1 "^$1=" || true; }

drag=(-g "drag node 1 by 20,-50" -g "drag node 2 by 30,-20")

# The save: the name typed without its extension, which the editor appends.
timeout 120 wine "$modhost" edit "$plugin" --system-dialogs "${drag[@]}" -g "set Save=1" -g "set Save=0" \
  >save.out 2>&1 </dev/null &
host=$!
id=$(wait_for_window '^Save As$' 90 "$host") || fail "no window \"Save As\""
answer "$id" real
finish_host
[ "$(stat -c %s real.tr8 2>/dev/null || echo 0)" -eq 148 ] || fail "real.tr8 is not a 148-byte file"
[ "$(pin_line "File Name" save.out)" = "File Name=real" ] || fail "the file name is not the one typed"

# The same edit saved through the host's own answer gives the same bytes.
timeout 60 wine "$modhost" edit "$plugin" "${drag[@]}" --save-as scripted.tr8 -g "set Save=1" -g "set Save=0" \
  >scripted.out 2>&1 </dev/null || fail "the scripted save failed"
cmp -s real.tr8 scripted.tr8 || fail "the file saved through the real dialog differs"

# The load: the file picked in the open dialog brings the shape back.
timeout 120 wine "$modhost" edit "$plugin" --system-dialogs -g "set Load=1" -g "set Load=0" \
  >load.out 2>&1 </dev/null &
host=$!
id=$(wait_for_window '^Open$' 90 "$host") || fail "no window \"Open\""
answer "$id" real.tr8
finish_host
nodes=$(pin_line nodes save.out)
[ -n "$nodes" ] && [ "$(pin_line nodes load.out)" = "$nodes" ] || fail "the loaded nodes differ from the saved ones"
[ "$(pin_line "File Name" load.out)" = "File Name=real.tr8" ] || fail "the file name is not the one picked"
echo "saved and loaded through the real dialogs: $nodes"
