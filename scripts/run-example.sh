#!/usr/bin/env bash
# The main job: builds the plug-ins and the host, renders the demo patch (notes on a
# gate, Velmora shaping them, its envelope sweeping the filter's centre frequency over
# a saw) to a WAV file, draws pictures of it and of Velmora's editor showing the demo's
# envelope, and prints where everything is.
#   bash scripts/run-example.sh [FOLDER]     (default build/demo)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh
cmake --preset native-release >/dev/null
cmake --build --preset native-release -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

bin=$root/build/native-release/bin
out=${1:-build/demo}
mkdir -p "$out"
out=$(realpath "$out")

# The demo patch writes demo.wav and envelope.csv where it runs.
(cd "$out" && "$bin/modhost" render "$root/examples/demo.json")

# The filter's magnitude response at centre frequencies the envelope passes, measured
# with the demo's filter settings; one block per level for the plot.
levels="0.3 0.5 0.65 0.8 0.95"
for level in $levels; do
  "$bin/modhost" response "$bin/Module.so" --pin "Filter Type=LP" --pin "Input Mode=SE 0 - 10 volts" \
    --pin "Bandwidth=0.7" --pin "Center Freq=$level" --points 300
  printf '\n\n'
done >"$out/response.txt"
gnuplot -c scripts/plot-demo.gp "$out" "$levels"

# The demo's envelope in its editor, the sustain stage's end node held, as a picture.
nodes=$(sed -n 's/.*"nodes": "\(.*\)",/\1/p' examples/demo.json)
"$bin/modhost" paint "$bin/Velmora.so" --size 400x200 --pin "nodes=$nodes" -g "set Sustain Seg=2" -g "set End Seg=3" \
  -g "set Horiz Zoom=1.6" -g "drag node 3 by 0,0" --hold -o "$out/editor.png" >/dev/null

echo "sound:    $out/demo.wav"
echo "pictures: $out/envelope.png (the envelope over time)"
echo "          $out/response.png (the filter's magnitude response)"
echo "          $out/editor.png (Velmora's editor with the demo's envelope)"
