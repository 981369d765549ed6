#!/usr/bin/env bash
# The editor in a real window on an X server of this test's own: modhost window (SDL2
# natively, the Win32 window of modhost.exe under Wine), a node dragged with the real mouse
# (xdotool), the window's picture compared with modhost paint of the same gestures, Space
# writing the envelope, Escape closing it and saving the pins, which must equal those of
# modhost edit with the same gestures; a patch of two modules saved over itself keeps both.
# Every wait is bounded.
#   window_under_xvfb.sh OUT_DIR X11_SNAP RUNNER... -- MODHOST PLUGIN
# RUNNER is empty natively and "env ... wine" for the Windows build, whose prefix is given
# by WINEPREFIX in it; the test then runs alone (it restarts that prefix's wineserver on
# this display).
set -euo pipefail
out=$1
snap=$2
shift 2
runner=()
while [ "$1" != "--" ]; do runner+=("$1"); shift; done
shift
modhost=$1
plugin=$2

rm -rf "$out"
mkdir -p "$out"
cd "$out"
export LC_ALL=C LANG=C

window=""
xvfb=""
wine=0
for word in "${runner[@]}"; do [ "$(basename "$word")" = wine ] && wine=1; done
cleanup() {
  [ -n "$window" ] && kill "$window" 2>/dev/null || true
  if [ "$wine" = 1 ]; then
    timeout 30 "${runner[@]}" reg delete 'HKCU\Software\Wine\X11 Driver' /v Managed /f >/dev/null 2>&1 || true
    run_wineserver -k
  fi
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
}
# wineserver of the runner's prefix: the runner's environment, wineserver for wine.
run_wineserver() {
  local env=()
  for word in "${runner[@]}"; do [ "$(basename "$word")" = wine ] && break; env+=("$word"); done
  timeout 20 "${env[@]}" wineserver "$@" 2>/dev/null || true
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  for f in window.out edit.out xvfb.log; do [ -f "$f" ] && { echo "--- $f" >&2; tr -d '\r' <"$f" >&2; }; done
  exit 1
}

# shellcheck source=../../../support/xvfb.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../../support/xvfb.sh"
start_xvfb

if [ "$wine" = 1 ]; then
  run_wineserver -k
  # Without a window manager Wine gives its own windows the keyboard only when it manages
  # them itself.
  timeout 60 "${runner[@]}" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 ||
    fail "cannot set the Wine driver's window mode"
fi

# The gestures of the drag, in the drawing area's pixels: node 1 of a 400 x 200 area lies
# at (40, 200); a press inside its box, two moves up and to the right, the release.
press="40,197"
moves=("50,147" "60,97")
release="60,97"

# The file is there before the program starts: the wait below reads it at once, before the
# started program may have opened it.
: >window.out
"${runner[@]}" "$modhost" window "$plugin" --size 400x200 --save-patch window_patch.txt --wav space.wav \
  >window.out 2>&1 &
window=$!

origin=""
for _ in $(seq 1 360); do
  origin=$(tr -d '\r' <window.out | sed -n 's/^window ready: client \([-0-9]*\),\([-0-9]*\) .*/\1 \2/p' | head -n1)
  [ -n "$origin" ] && break
  kill -0 "$window" 2>/dev/null || fail "modhost window ended before its window was up"
  sleep 0.25
done
[ -n "$origin" ] || fail "no window within 90 s"
read -r ox oy <<<"$origin"
id=$(wait_for_window "^modhost window: Velmora" 30 "$window") || fail "no window titled \"modhost window: Velmora\""
# A new editor's stage pins and view, as the title shows them: stages counted from one, the
# sustain stage past the last as none.
want_title="modhost window: Velmora | stages 8 | sustain none | zoom 1.00, scroll 0.00"
title=""
for _ in $(seq 1 40); do
  title=$(timeout 5 xdotool getwindowname "$id" 2>/dev/null | tr -d '\r' || true)
  [ "$title" = "$want_title" ] && break
  sleep 0.25
done
[ "$title" = "$want_title" ] || fail "the window is titled \"$title\", not \"$want_title\""

# Escape closes the window: modhost must end within 30 s, with exit 0.
close_with_escape() {
  local what=$1 status=0
  timeout 10 xdotool key Escape
  for _ in $(seq 1 120); do kill -0 "$window" 2>/dev/null || break; sleep 0.25; done
  if kill -0 "$window" 2>/dev/null; then fail "$what did not close on Escape"; fi
  wait "$window" || status=$?
  window=""
  [ "$status" -eq 0 ] || fail "modhost window: $what ended with $status"
}

at() { local x=${1%,*} y=${1#*,}; echo "$((ox + x)) $((oy + y))"; }
sleep 0.5
timeout 10 xdotool mousemove $(at "$press") mousedown 1
for move in "${moves[@]}"; do timeout 10 xdotool mousemove $(at "$move"); sleep 0.1; done
timeout 10 xdotool mousemove $(at "$release") mouseup 1

# What modhost paint draws after the same gestures, and the window's picture once it has
# repainted.
gestures=(-g "press $press left")
for move in "${moves[@]}"; do gestures+=(-g "move $move left"); done
gestures+=(-g "release $release")
timeout 120 "${runner[@]}" "$modhost" paint "$plugin" --size 400x200 "${gestures[@]}" -o expected.png >paint.out 2>&1 ||
  fail "modhost paint failed"
wait_for_picture "$snap" "$ox" "$oy" 401 201 expected.png ||
  fail "the window does not show what modhost paint draws: $(cat snap.log)"

# Space writes the envelope (no audio device is asked for: --wav), Escape closes.
timeout 10 xdotool key space
for _ in $(seq 1 120); do grep -q "^wrote" window.out && break; sleep 0.25; done
grep -q "^wrote" window.out || fail "Space wrote nothing"
[ -s space.wav ] || fail "space.wav is empty"
close_with_escape "the window"

# The saved pins are those modhost edit leaves after the same gestures.
timeout 120 "${runner[@]}" "$modhost" edit "$plugin" --size 400x200 "${gestures[@]}" >edit.out 2>&1 ||
  fail "modhost edit failed"
tr -d '\r' <edit.out | grep -v '^#' >edit_pins.txt
tr -d '\r' <window_patch.txt >window_pins.txt
diff -u edit_pins.txt window_pins.txt >pins.diff || fail "the saved pins differ from modhost edit's: $(cat pins.diff)"
grep -q '^nodes=(0.00000,-0.00000)(1.50000,5.00000)' window_pins.txt || fail "node 1 was not dragged: $(cat window_pins.txt)"
# A patch of two modules, opened and saved over itself: the whole patch comes back, the
# edited module's pins in it.
bin=$(realpath --relative-to=. "$(dirname "$plugin")")
ext=${plugin##*.}
cat >two.json <<EOF
{ "duration": 0.5,
  "modules": [
    { "name": "env", "library": "$bin/Velmora.$ext", "editor": true, "pins": { "Sustain Seg": 2, "Gate": "gate:0.1:1" } },
    { "name": "filter", "library": "$bin/Module.$ext", "pins": { "Input": "saw:110" } } ],
  "connections": [ { "from": "env.Envelope Out", "to": "filter.Center Freq" } ],
  "outputs": [ { "from": "filter.Output", "wav": "two.wav" } ] }
EOF
: >window.out  # empty before the program starts, as above: no line of the first window's counts
"${runner[@]}" "$modhost" window "$plugin" --patch two.json --save-patch two.json >window.out 2>&1 &
window=$!
for _ in $(seq 1 360); do
  grep -q "^window ready" window.out && break
  kill -0 "$window" 2>/dev/null || fail "modhost window ended before its window was up"
  sleep 0.25
done
grep -q "^window ready" window.out || fail "no window for the two-module patch within 90 s"
wait_for_window "^modhost window: Velmora" 30 "$window" >/dev/null || fail "no window for the two-module patch"
sleep 0.5
close_with_escape "the two-module window"
tr -d '\r' <two.json >two_saved.json
for want in '"name": "filter"' '"Input": "saw:110"' '"to": "filter.Center Freq"' '"Sustain Seg": "2"' \
  '"Bkgd RGB": "2565927"'; do
  grep -qF "$want" two_saved.json || fail "the saved two-module patch lacks $want: $(cat two_saved.json)"
done
echo "dragged, painted, played and saved in a real window: $(grep '^nodes=' window_pins.txt)"
