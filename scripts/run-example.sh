#!/usr/bin/env bash
# The main job: builds the plug-ins and the host, then renders a built-in eight-stage
# envelope to a WAV file and paints it in the editor to a PNG, and prints where they went.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset native-release >/dev/null
cmake --build --preset native-release -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

bin=build/native-release/bin
out=${1:-build/example-envelope.wav}
# Attack to the top in 100 ms, decay to 0.6, hold, sustain at 0.6 (stage 4), then a
# two-step release to silence; the gate is high from 10 ms to 600 ms.
params="1.,2.267574e-004,0.6,-9.070295e-005,0.6,2205,0.6,4410,0.3,-3.401361e-005,0.3,1102,0.,-1.360544e-005,0.,0,"
"$bin/modhost" render "$bin/Velmora.so" \
  --pin "EnvParams=$params" --pin "Sustain Seg=3" --pin "End Seg=6" \
  --gate 0.01:1,0.6:0 --duration 1.5 --wav "$out"
echo "envelope written to $(realpath "$out")"
# The same envelope in its editor, node 4 (the sustain stage's end) held, as a picture.
nodes="(0.0,0.0)(1.0,10.0)(2.0,6.0)(2.5,6.0)(3.5,6.0)(5.5,3.0)(5.75,3.0)(10.75,0.0)(11.75,0.0)"
"$bin/modhost" paint "$bin/Velmora.so" --size 400x200 --pin "nodes=$nodes" -g "set Sustain Seg=3" -g "set End Seg=6" \
  -g "set Horiz Zoom=0.58" -g "drag node 4 by 0,0" --hold -o build/example-editor.png >/dev/null
echo "editor picture written to $(realpath build/example-editor.png)"
