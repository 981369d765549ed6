#!/usr/bin/env bash
# Velmora's editor as its LV2 UI in jalv.gtk3, on an X server and a JACK server of this
# test's own. A new instance's window must show exactly what modhost paint draws of a
# new patch; a drag of node 1 with the real mouse (xdotool) must reach the DSP as the
# "nodes" state modhost edit gives for the same gestures (jalv -d prints every patch
# message between UI and DSP), and the audio must follow: before the drag the flat
# envelope of a new patch gives silence on a gate, after it the envelope sounds.
#   jalv_gtk_ui.sh OUT_DIR BUNDLES_DIR BIN_DIR
set -euo pipefail
out=$1
bundles=$2
bin=$3
. "$(dirname "${BASH_SOURCE[0]}")/host_env.sh"
host_setup "$out"
use_lv2_bundles "$bundles"
[ -f "$bundles/Velmora.lv2/Velmora_ui.so" ] || fail "the Velmora bundle has no UI"

start_display
start_jackd "$(unique_name ui)" 48000
width=800 height=400

# The same gestures on both sides, in the drawing area's pixels: node 1 of a new patch
# lies at (80, 400); pressed just inside its box, moved up and right, released.
gestures=("press 80,395" "move 95,345" "move 110,295" "release 110,295")
"$bin/modhost" paint "$bin/Velmora.so" --size ${width}x${height} -o expected.png >paint.log 2>&1 ||
  fail "modhost paint failed"
edit_args=()
for g in "${gestures[@]}"; do edit_args+=(-g "$g"); done
"$bin/modhost" edit "$bin/Velmora.so" --size ${width}x${height} "${edit_args[@]}" >edit.log 2>&1 ||
  fail "modhost edit failed"
dragged=$(sed -n 's/^nodes=//p' edit.log)
[ -n "$dragged" ] || fail "modhost edit gave no nodes"

timeout 120 jalv.gtk3 -d -n --jack-name velmora_ui urn:velmora:envelope >jalv.log 2>&1 &
pids+=($!)
jalv=$!

# The UI's window: the first of its size on the screen, by its absolute corner.
origin=""
for _ in $(seq 1 120); do
  origin=$(timeout 5 xwininfo -root -tree 2>/dev/null |
    sed -n "s/.* ${width}x${height}+-*[0-9]*+-*[0-9]*  +\([0-9]*\)+\([0-9]*\)\$/\1 \2/p" | head -n1 || true)
  [ -n "$origin" ] && break
  kill -0 "$jalv" 2>/dev/null || fail "jalv.gtk3 ended before its window was up"
  sleep 0.25
done
[ -n "$origin" ] || { timeout 5 xwininfo -root -tree >windows.log 2>&1 || true; fail "no ${width}x${height} window"; }
read -r wx wy <<<"$origin"

# What the window shows, once it has painted: equal to modhost's picture.
shown=""
for _ in $(seq 1 40); do
  if "$bin/x11_snap" "$wx" "$wy" "$width" "$height" expected.png >snap.log 2>&1; then shown=1; break; fi
  sleep 0.25
done
[ -n "$shown" ] || fail "the UI's window differs from modhost paint (see expected.png.screen.png)"

# A gate into the plug-in, its output recorded before and after the drag.
timeout 60 jack_metro -n metro -b 240 -f 880 -D 100 >metro.log 2>&1 &
pids+=($!)
port=""
for _ in $(seq 1 40); do
  port=$(timeout 5 jack_lsp 2>/dev/null | grep -m1 '^metro:' || true)
  [ -n "$port" ] && break
  sleep 0.5
done
[ -n "$port" ] || fail "jack_metro showed no port"
timeout 10 jack_connect "$port" velmora_ui:lv2_gate || fail "cannot connect the gate"
timeout 20 jack_rec -f before.wav -d 2 velmora_ui:lv2_envelope_out >rec.log 2>&1 || fail "jack_rec failed"

press=${gestures[0]#press } release=${gestures[3]#release }
timeout 10 xdotool mousemove $((wx + ${press%,*})) $((wy + ${press#*,})) mousedown 1 \
  mousemove $((wx + 95)) $((wy + 345)) mousemove $((wx + ${release%,*})) $((wy + ${release#*,})) mouseup 1 ||
  fail "xdotool failed"

# The DSP gets the dragged nodes, as modhost edit makes them.
reached=""
for _ in $(seq 1 40); do
  if grep -qF "$dragged" jalv.log; then reached=1; break; fi
  sleep 0.25
done
[ -n "$reached" ] || fail "no patch message carried the dragged nodes $dragged"
sleep 0.5
timeout 20 jack_rec -f after.wav -d 2 velmora_ui:lv2_envelope_out >>rec.log 2>&1 || fail "jack_rec failed"

"$bin/wav_tool" differ before.wav after.wav >differ.log 2>&1 || fail "the drag did not change the audio"
# Silence before (a new patch's envelope is flat at 0), sound after.
grep -q ' 0 non-zero$' <("$bin/wav_tool" differ before.wav before.wav 2>&1 || true) ||
  fail "a new patch already sounded"

kill "$jalv"
status=0
wait "$jalv" || status=$?
[ "$status" = 0 ] || [ "$status" = 143 ] || fail "jalv.gtk3 ended with $status"
echo "the UI showed modhost's picture; the drag reached the DSP as $dragged and changed the audio"
