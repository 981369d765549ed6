#!/usr/bin/env bash
# Velmora's editor as its LV2 UI in jalv.gtk3, on an X server and a JACK server of this
# test's own. A new instance's window must show exactly what modhost paint draws of a
# new patch; after a drag of node 1 with the real mouse (xdotool) exactly what modhost
# paints after the same gestures (whose nodes modhost edit prints); and the drag must
# reach the DSP: before it the flat envelope of a new patch gives silence on a gate,
# after it the envelope sounds.
#   jalv_gtk_ui.sh OUT_DIR BUNDLES_DIR BIN_DIR
set -euo pipefail
out=$1 bundles=$2 bin=$3
. "$(dirname "${BASH_SOURCE[0]}")/host_env.sh"
host_setup "$out"
use_lv2_bundles "$bundles"
[ -f "$bundles/Velmora.lv2/Velmora_ui.so" ] || fail "the Velmora bundle has no UI"

start_display
start_jackd daw-hosts-ui 48000
# The editor's drawing area as the UI opens it; its picture, and so the window, is one
# pixel wider and taller.
area=400x200 width=401 height=201

# The same gestures on both sides, in the drawing area's pixels: node 1 of a new patch
# lies at (40, 200); pressed just inside its box, moved up and right, released.
gestures=("press 40,197" "move 50,147" "move 60,97" "release 60,97")
"$bin/modhost" paint "$bin/Velmora.so" --size $area -o expected.png >paint.log 2>&1 || fail "modhost paint failed"
edit_args=()
for g in "${gestures[@]}"; do edit_args+=(-g "$g"); done
"$bin/modhost" paint "$bin/Velmora.so" --size $area "${edit_args[@]}" -o dragged.png >>paint.log 2>&1 ||
  fail "modhost paint of the drag failed"
"$bin/modhost" edit "$bin/Velmora.so" --size $area "${edit_args[@]}" >edit.log 2>&1 ||
  fail "modhost edit failed"
dragged=$(sed -n 's/^nodes=//p' edit.log)
[ -n "$dragged" ] || fail "modhost edit gave no nodes"

timeout 120 jalv.gtk3 -d --no-menu --jack-name=velmora_ui urn:velmora:envelope >jalv.log 2>&1 &
pids+=($!)
jalv=$!

# The UI's own window (its X class is the plug-in's), by its absolute corner. (jalv's
# short -n is its JACK name, not --no-menu as its help says.)
origin=""
for _ in $(seq 1 120); do
  origin=$(timeout 5 xwininfo -root -tree 2>/dev/null | grep '"Velmora-Velmora"' |
    sed -n "s/.* ${width}x${height}+-*[0-9]*+-*[0-9]*  +\([0-9]*\)+\([0-9]*\)\$/\1 \2/p" | head -n1 || true)
  [ -n "$origin" ] && break
  kill -0 "$jalv" 2>/dev/null || fail "jalv.gtk3 ended before its window was up"
  sleep 0.25
done
[ -n "$origin" ] || { timeout 5 xwininfo -root -tree >windows.log 2>&1 || true; fail "no ${width}x${height} window"; }
read -r wx wy <<<"$origin"

# What the window shows, once it has painted: equal to modhost's picture.
wait_for_picture "$bin/x11_snap" "$wx" "$wy" "$width" "$height" expected.png ||
  fail "the UI's window differs from modhost paint (see expected.png.screen.png)"

# A gate into the plug-in, its output recorded before and after the drag.
timeout 60 jack_metro -n metro -b 240 -f 880 -D 100 >metro.log 2>&1 &
metro=$!
pids+=("$metro")
port=$(wait_for_jack_port '^metro:' "$metro") || fail "jack_metro showed no port"
timeout 10 jack_connect "$port" velmora_ui:lv2_gate || { timeout 5 jack_lsp >ports.log 2>&1; fail "cannot connect the gate"; }
timeout 20 jack_rec -f before.wav -d 2 velmora_ui:lv2_envelope_out >rec.log 2>&1 || fail "jack_rec failed"

press=${gestures[0]#press } release=${gestures[3]#release }
timeout 10 xdotool mousemove $((wx + ${press%,*})) $((wy + ${press#*,})) mousedown 1 \
  mousemove $((wx + 50)) $((wy + 147)) mousemove $((wx + ${release%,*})) $((wy + ${release#*,})) mouseup 1 ||
  fail "xdotool failed"

# The window then shows what modhost paints after the same gestures.
wait_for_picture "$bin/x11_snap" "$wx" "$wy" "$width" "$height" dragged.png ||
  fail "after the drag the window differs from modhost paint (see dragged.png.screen.png)"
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
echo "the UI showed modhost's pictures before and after the drag to $dragged, which changed the audio"
