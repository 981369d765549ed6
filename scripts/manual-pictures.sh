#!/usr/bin/env bash
# Makes every picture of docs/manual.md, the data each plot is drawn from and the table of
# volts, from the commands written here, so that nothing the manual shows can disagree
# with the plug-ins. Run after a native build (or `cmake --build --preset native-release
# --target docs`):
#   bash scripts/manual-pictures.sh [BIN_DIR [OUT_DIR]]
# BIN_DIR: default build/native-release/bin. OUT_DIR: default docs/manual; there the
# volts table of docs/manual.md is rewritten too. Any other OUT_DIR (the test's) gets
# the same files and leaves docs/ alone.
#
# OUT_DIR/editor-*.png   the editor, painted by modhost paint (byte-stable)
# OUT_DIR/plot-*.png     plots drawn by gnuplot from OUT_DIR/data
# OUT_DIR/data/          what the plots are drawn from, the gestures' starting patch and
#                        the volts table as the manual holds it (all byte-stable)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(realpath "${1:-build/native-release/bin}")
out=${2:-docs/manual}
manual=docs/manual.md
modhost=$bin/modhost
velmora=$bin/Velmora.so
module=$bin/Module.so
for file in "$modhost" "$velmora" "$module"; do
  [[ -f $file ]] || { echo "manual-pictures: $file is missing; build the native preset first" >&2; exit 1; }
done
command -v gnuplot >/dev/null || { echo "manual-pictures: gnuplot is missing (scripts/install-deps.sh)" >&2; exit 1; }
[[ -f $manual ]] || { echo "manual-pictures: $manual is missing" >&2; exit 1; }
export LC_ALL=C
# Everything is made in a fresh folder beside OUT_DIR, which takes its place only when the
# whole set is made: a failure leaves OUT_DIR as it was, and nothing stale stays in it.
final=$out
mkdir -p "$(dirname "$final")"
out=$(mktemp -d "$(dirname "$final")/.manual-pictures.XXXXXX")
trap 'rm -rf "$out"' EXIT
mkdir -p "$out/data"
data=$out/data

# Every picture of the editor: a 400 x 200 drawing area (a 401 x 201 picture).
paint() { "$modhost" paint "$velmora" --size 400x200 "$@" >/dev/null; }

# ---------------------------------------------------------------------------------------
# Velmora's stages: each envelope rendered through the engine by `modhost edit` (the
# editor turns the nodes into the engine's stages, as in a patch), at 1 kHz, which is
# fine enough for a plot and keeps the data small; the editor painting the same pins.
# modhost takes the stage pins by their values, one less than the stage the host's list
# shows ("End Seg=3" is the fourth stage), and 8 for no sustain stage.

rate=1000

# gate_steps EDGES DURATION: the gate as points of a step line, seconds and 0/1.
gate_steps() {
  awk -v edges="$1" -v duration="$2" -v OFS=, 'BEGIN {
    n = split(edges, e, ","); level = 0; print 0, 0
    for (i = 1; i <= n; ++i) { split(e[i], p, ":"); print p[1], level; level = (p[2] > 0); print p[1], level }
    print duration, level }'
}

# envelope NAME GATE DURATION PIN...: data/NAME.csv (frame,value at 1 kHz) and
# data/NAME-gate.txt.
envelope() {
  local name=$1 gate=$2 duration=$3
  shift 3
  "$modhost" edit "$velmora" "$@" --rate "$rate" --gate "$gate" --duration "$duration" \
    --csv "$data/$name.csv" >/dev/null
  gate_steps "$gate" "$duration" >"$data/$name-gate.txt"
}

# plot_envelope PICTURE DURATION EXTRA CURVE...; CURVE = NAME|TITLE|COLOUR|DASH. The
# gate of each curve is drawn as a band under the level axis.
plot_envelope() {
  local picture=$1 duration=$2 extra=$3
  shift 3
  local plots=() gates=() index=0
  for curve in "$@"; do
    IFS='|' read -r name title colour dash <<<"$curve"
    plots+=("'$data/$name.csv' every ::1 using (\$1 / $rate):(10 * \$2) with lines lw 2 dt $dash lc rgb '$colour' title '$title'")
    gates+=("'$data/$name-gate.txt' using 1:(-2.2 - 1.6 * $index + 1.2 * \$2) with lines lw 1 dt $dash lc rgb '$colour' notitle")
    index=$((index + 1))
  done
  local joined
  joined=$(IFS=','; echo "${plots[*]},${gates[*]}")
  gnuplot <<EOF
set terminal pngcairo size 520,260 font "Liberation Sans,10"
set output '$out/$picture'
set datafile separator ","
set grid lc rgb "#dddddd"
set xrange [0:$duration]
set yrange [-0.8 - 1.6 * $index:12.8]
set ytics 0,2,10
set xlabel "time (s)"
set ylabel "Envelope Out (V)"
set key top right horizontal width 2 noenhanced
set label 100 "gate" at graph 0.01, first -1.6 left font ",9" textcolor rgb "#666666" noenhanced
$extra
plot $joined
EOF
}

# The stages: four stages, no sustain stage; the gate stays on past the end.
stages=(--pin "nodes=(0.0,0.0)(1.0,10.0)(2.5,6.0)(4.0,3.0)(6.0,0.0)(7.0,0.0)(8.0,0.0)(8.5,0.0)(9.0,0.0)"
        --pin "Sustain Seg=8" --pin "End Seg=3")
envelope stages 0.1:1,0.9:0 1 "${stages[@]}"
paint "${stages[@]}" -o "$out/editor-stages.png"
plot_envelope plot-stages.png 1 '
set label 1 "stage 1" at 0.15, 9.4 right
set label 2 "stage 2" at 0.29, 8.4 left
set label 3 "stage 3" at 0.44, 4.9 left
set label 4 "stage 4" at 0.61, 1.9 left' 'stages|4 stages|#1f6fb4|1'

# The sustain stage: stage 2 waits at level 6 while the gate is on; a release before it
# gets there jumps to stage 3 from where the envelope is.
sustain=(--pin "nodes=(0.0,0.0)(1.0,10.0)(2.5,6.0)(4.0,0.0)(5.0,0.0)(6.0,0.0)(7.0,0.0)(8.0,0.0)(9.0,0.0)"
         --pin "Sustain Seg=1" --pin "End Seg=2")
envelope sustain-long 0.1:1,0.7:0 1 "${sustain[@]}"
envelope sustain-short 0.1:1,0.28:0 1 "${sustain[@]}"
paint "${sustain[@]}" -o "$out/editor-sustain.png"
plot_envelope plot-sustain.png 1 '' 'sustain-long|gate held 0.6 s|#1f6fb4|1' \
  'sustain-short|gate held 0.18 s|#d0661b|2'

# The end stage: the envelope of the stages with "End Seg" 3 stops after stage 3; the
# four-stage envelope beside it.
ending=(--pin "nodes=(0.0,0.0)(1.0,10.0)(2.5,6.0)(4.0,3.0)(6.0,0.0)(7.0,0.0)(8.0,0.0)(8.5,0.0)(9.0,0.0)"
        --pin "Sustain Seg=8" --pin "End Seg=2")
envelope end-3 0.1:1,0.9:0 1 "${ending[@]}"
paint "${ending[@]}" -o "$out/editor-end.png"
plot_envelope plot-end.png 1 '' 'end-3|End Seg 3: three stages|#1f6fb4|1' 'stages|End Seg 4: four stages|#d0661b|2'

# A hold: a flat stage keeps its level for its time.
hold=(--pin "nodes=(0.0,0.0)(0.5,10.0)(3.5,10.0)(4.5,5.0)(6.5,5.0)(8.0,0.0)(8.5,0.0)(9.0,0.0)(9.5,0.0)"
      --pin "Sustain Seg=8" --pin "End Seg=4")
envelope hold 0.1:1,1.1:0 1.2 "${hold[@]}"
paint "${hold[@]}" -o "$out/editor-hold.png"
plot_envelope plot-hold.png 1.2 '
set label 1 "hold 300 ms" at 0.3, 9.1 center
set label 2 "hold 200 ms" at 0.75, 5.9 center' 'hold|stages 2 and 4 flat|#1f6fb4|1'

# Invert: the running output is 10 V less the envelope; once stopped it is not inverted.
invert=("${stages[@]}" --pin "Invert=Yes")
envelope invert 0.1:1,0.9:0 1 "${invert[@]}"
paint "${invert[@]}" -o "$out/editor-invert.png"
plot_envelope plot-invert.png 1 '' 'invert|Invert Yes|#1f6fb4|1' 'stages|Invert No|#d0661b|2'

# Amp/Mod: after its end an Amp envelope falls to 0, a Mod one keeps its last level, and
# the next start rises from there.
ampmod=(--pin "nodes=(0.0,0.0)(1.0,10.0)(3.0,4.0)(4.0,0.0)(5.0,0.0)(6.0,0.0)(7.0,0.0)(8.0,0.0)(9.0,0.0)"
        --pin "Sustain Seg=8" --pin "End Seg=1")
envelope mod 0.1:1,0.5:0,0.7:1,1.1:0 1.2 "${ampmod[@]}" --pin Amp/Mod=Mod
envelope amp 0.1:1,0.5:0,0.7:1,1.1:0 1.2 "${ampmod[@]}" --pin Amp/Mod=Amp
paint "${ampmod[@]}" --pin Amp/Mod=Mod -o "$out/editor-mod.png"
paint "${ampmod[@]}" --pin Amp/Mod=Amp -o "$out/editor-amp.png"
plot_envelope plot-ampmod.png 1.2 '' 'mod|Mod|#1f6fb4|1' 'amp|Amp|#d0661b|2'

# ---------------------------------------------------------------------------------------
# The editor's mouse controls: every row of the controls table in docs/manual.md, its
# gestures played on the same starting patch. The patch is kept in data/ so that the
# gestures test starts where the pictures start; a node dragged by nothing has the
# editor write the node text in its own format, as every later edit writes it.

start=$data/gestures-start.txt
"$modhost" edit "$velmora" --size 400x200 \
  --pin "nodes=(0.0,0.0)(1.0,10.0)(2.5,6.0)(3.0,6.0)(4.5,3.0)(6.0,0.0)(6.0,0.0)(7.0,0.0)(8.0,0.0)" \
  --pin "Sustain Seg=2" --pin "End Seg=4" --pin "Horiz Zoom=0.8" --pin "Horiz Scroll Offset=20" \
  -g "drag node 1 by 0,0" | grep -v '^#' >"$start"
paint --patch "$start" -o "$out/editor-gestures-start.png"

# The rows: "| N | gesture | where | what | pins | `g1; g2; ...` |" after the marker.
rows=0
while IFS= read -r line; do
  number=$(sed -n 's/^| \([0-9][0-9]*\) |.*$/\1/p' <<<"$line")
  played=$(sed -n 's/^.*| `\([^`]*\)` |$/\1/p' <<<"$line")
  [[ -n $number && -n $played ]] || { echo "manual-pictures: not a controls row: $line" >&2; exit 1; }
  gestures=()
  IFS=';' read -ra parts <<<"$played"
  for part in "${parts[@]}"; do
    part=$(sed 's/^ *//; s/ *$//' <<<"$part")
    gestures+=(-g "$part")
  done
  paint --patch "$start" "${gestures[@]}" -o "$out/editor-gesture-$number.png"
  rows=$((rows + 1))
done < <(awk '/^<!-- controls -->$/ { on = 1; next } on && /^\|/ { print; seen = 1; next } on && seen { exit }' "$manual" |
         grep -v '^| #\|^|---')
[[ $rows -gt 0 ]] || { echo "manual-pictures: $manual has no controls table" >&2; exit 1; }

# The colours: background 0xF0F0F0, text 0x333333, line 0x8B0000 (dark blue), nodes 0xFF
# (red); the dotted tail follows the background and the line colour.
paint "${ampmod[@]}" --pin Amp/Mod=Mod --pin "Bkgd RGB=15790320" --pin "Text RGB=3355443" \
  --pin "Line RGB=9109504" --pin "Node RGB=255" -o "$out/editor-colours.png"

# ---------------------------------------------------------------------------------------
# The filter: each type's magnitude response, measured by `modhost response` through the
# plug-in (Hz/Octave/dB mode: a sample carries a tenth of the value), one block a curve.

# response NAME "TITLE|PIN=VALUE,..." ...: data/response-NAME.txt, the titles beside it.
response() {
  local name=$1
  shift
  : >"$data/response-$name.txt"
  : >"$data/response-$name-titles.txt"
  for curve in "$@"; do
    IFS='|' read -r title settings <<<"$curve"
    local pins=()
    IFS=',' read -ra assignments <<<"$settings"
    for assignment in "${assignments[@]}"; do pins+=(--pin "$assignment"); done
    "$modhost" response "$module" "${pins[@]}" --points 240 >>"$data/response-$name.txt"
    printf '\n\n' >>"$data/response-$name.txt"
    echo "$title" >>"$data/response-$name-titles.txt"
  done
}

# plot_response NAME TITLE YMIN YMAX
plot_response() {
  local name=$1 title=$2 ymin=$3 ymax=$4
  local count titles
  count=$(wc -l <"$data/response-$name-titles.txt")
  titles=$(sed 's/.*/"&"/' "$data/response-$name-titles.txt" | paste -sd,)
  gnuplot <<EOF
set terminal pngcairo size 460,280 font "Liberation Sans,10"
set output '$out/plot-response-$name.png'
set title "$title"
set logscale x
set xrange [10:22050]
set yrange [$ymin:$ymax]
set grid lc rgb "#dddddd"
set xlabel "frequency (Hz)"
set ylabel "magnitude (dB)"
set key bottom left box opaque font ",9" noenhanced
set style line 1 lw 2 lc rgb "#1f6fb4"
set style line 2 lw 2 lc rgb "#d0661b"
set style line 3 lw 2 lc rgb "#2a9d4b"
set style line 4 lw 2 lc rgb "#8e44ad"
array titles[$count] = [$titles]
plot for [i = 1:$count] '$data/response-$name.txt' index (i - 1) using 1:2 with lines ls i title titles[i]
EOF
}

hz="Input Mode=Hz/Octave/dB"
response lp "0.5 octaves|Filter Type=LP,$hz,Center Freq=100,Bandwidth=0.05" \
  "1 octave|Filter Type=LP,$hz,Center Freq=100,Bandwidth=0.1" \
  "2 octaves|Filter Type=LP,$hz,Center Freq=100,Bandwidth=0.2" \
  "4 octaves|Filter Type=LP,$hz,Center Freq=100,Bandwidth=0.4"
response hp "0.5 octaves|Filter Type=HP,$hz,Center Freq=100,Bandwidth=0.05" \
  "1 octave|Filter Type=HP,$hz,Center Freq=100,Bandwidth=0.1" \
  "2 octaves|Filter Type=HP,$hz,Center Freq=100,Bandwidth=0.2" \
  "4 octaves|Filter Type=HP,$hz,Center Freq=100,Bandwidth=0.4"
response bp "0.3 octaves|Filter Type=BP,$hz,Center Freq=100,Bandwidth=0.03" \
  "1 octave|Filter Type=BP,$hz,Center Freq=100,Bandwidth=0.1" \
  "3 octaves|Filter Type=BP,$hz,Center Freq=100,Bandwidth=0.3"
response notch "0.3 octaves|Filter Type=Notch,$hz,Center Freq=100,Bandwidth=0.03" \
  "1 octave|Filter Type=Notch,$hz,Center Freq=100,Bandwidth=0.1" \
  "3 octaves|Filter Type=Notch,$hz,Center Freq=100,Bandwidth=0.3"
response peak "+12 dB|Filter Type=EQ Peak,$hz,Center Freq=100,Bandwidth=0.1,Gain=1.2" \
  "+6 dB|Filter Type=EQ Peak,$hz,Center Freq=100,Bandwidth=0.1,Gain=0.6" \
  "-6 dB|Filter Type=EQ Peak,$hz,Center Freq=100,Bandwidth=0.1,Gain=-0.6" \
  "-12 dB|Filter Type=EQ Peak,$hz,Center Freq=100,Bandwidth=0.1,Gain=-1.2"
response lowshelf "+12 dB|Filter Type=Low Shelf,$hz,Center Freq=50,Gain=1.2" \
  "+6 dB|Filter Type=Low Shelf,$hz,Center Freq=50,Gain=0.6" \
  "-6 dB|Filter Type=Low Shelf,$hz,Center Freq=50,Gain=-0.6" \
  "-12 dB|Filter Type=Low Shelf,$hz,Center Freq=50,Gain=-1.2"
response highshelf "+12 dB|Filter Type=High Shelf,$hz,Center Freq=200,Gain=1.2" \
  "+6 dB|Filter Type=High Shelf,$hz,Center Freq=200,Gain=0.6" \
  "-6 dB|Filter Type=High Shelf,$hz,Center Freq=200,Gain=-0.6" \
  "-12 dB|Filter Type=High Shelf,$hz,Center Freq=200,Gain=-1.2"
# Custom: each pin carries a tenth of its coefficient. A two-sample average (a0 = a1 =
# 0.5), a one-pole low-pass (a0 = 0.1, b1 = -0.9) and a resonator with both poles at
# radius 0.99 and 1 kHz (b1 = -2 * 0.99 * cos(2 pi 1000 / 44100), b2 = 0.99^2).
response custom "average|Filter Type=Custom,a0=0.05,a1=0.05" \
  "one-pole|Filter Type=Custom,a0=0.01,b1=-0.09" \
  "resonator|Filter Type=Custom,a0=0.001,b1=-0.195994,b2=0.09801"

plot_response lp "LP at 1000 Hz, four bandwidths" -60 15
plot_response hp "HP at 1000 Hz, four bandwidths" -60 15
plot_response bp "BP at 1000 Hz, three bandwidths" -60 5
plot_response notch "Notch at 1000 Hz, three bandwidths" -60 5
plot_response peak "EQ Peak at 1000 Hz, 1 octave, four gains" -15 15
plot_response lowshelf "Low Shelf at 500 Hz, four gains" -15 15
plot_response highshelf "High Shelf at 2000 Hz, four gains" -15 15
plot_response custom "Custom: three sets of coefficients" -40 30

# Economy against Fast Modulation: a 2 kHz sine through a narrow band-pass whose centre
# sweeps from 500 Hz to 4 kHz in 100 ms, in blocks of 512 samples as many hosts send them.
# Economy designs once a block, so the level steps; Fast Modulation follows the sweep.
for quality in Economy "Fast Modulation"; do
  "$modhost" render "$module" --pin "Input=sine:2000:0.5" --pin "Filter Type=BP" --pin "$hz" \
    --pin "Center Freq=ramp:50:400:0.1" --pin "Bandwidth=0.05" --pin "Quality=$quality" --block 512 \
    --duration 0.1 --csv "$data/quality-${quality%% *}.csv" >/dev/null
done
gnuplot <<EOF
set terminal pngcairo size 700,360 font "Liberation Sans,10"
set output '$out/plot-quality.png'
set datafile separator ","
set grid lc rgb "#dddddd"
set multiplot layout 2,1 title "A 2 kHz sine through BP (0.5 octave) swept from 500 Hz to 4 kHz, blocks of 512 samples"
set yrange [-6:6]
set xrange [0:100]
set ylabel "Output (V)"
set key top right opaque noenhanced
plot '$data/quality-Economy.csv' every ::1 using (\$1 / 44.1):(10 * \$2) with lines lc rgb '#d0661b' title 'Economy'
set xlabel "time (ms)"
plot '$data/quality-Fast.csv' every ::1 using (\$1 / 44.1):(10 * \$2) with lines lc rgb '#1f6fb4' title 'Fast Modulation'
unset multiplot
EOF

# ---------------------------------------------------------------------------------------
# The volts table: what "SE 0 - 10 volts" makes of each voltage, read back from the
# coefficients the filter designs. For each voltage an impulse goes through the plug-in
# (`modhost render`); its first five output samples give the five coefficients, and the
# coefficients the frequency (BP: cos w0 = -b1 / (1 + b2)), the bandwidth (BP with the
# frequency at a quarter of the sample rate, where sin w0 = 1: alpha = (1 - b2) / (1 + b2)
# = sinh(ln 2 / 2 * BW * pi / 2)) and the gain (EQ Peak: A^2 = (a0 - a2) / (1 - b2), gain
# = 40 log10 A). Each frequency is measured at a sample rate four times its nominal
# value, so that w0 lies where the design's sine table is finest; 440 Hz is a quarter of
# 1760 Hz.

volts_pins=(--pin "Input=impulse" --pin "Input Mode=SE 0 - 10 volts")
# first_samples RATE PIN...: the first five output samples of an impulse, one line.
first_samples() {
  local rate=$1
  shift
  local csv=$data/.impulse.csv
  "$modhost" render "$module" "${volts_pins[@]}" "$@" --rate "$rate" \
    --duration "$(awk -v r="$rate" 'BEGIN { printf "%.9f", 8 / r }')" --csv "$csv" >/dev/null
  awk -F, 'NR >= 2 && NR <= 6 { printf "%s ", $2 } END { print "" }' "$csv"
  rm -f "$csv"
}
coefficients='
function solve(h0, h1, h2, h3, h4) {
  det = h2 * h2 - h1 * h3
  b1 = (h1 * h4 - h2 * h3) / det; b2 = (h3 * h3 - h2 * h4) / det
  a0 = h0; a1 = h1 + b1 * h0; a2 = h2 + b1 * h1 + b2 * h0
}
function acos(x) { return atan2(sqrt(1 - x * x), x) }
function asinh(x) { return log(x + sqrt(x * x + 1)) }'

table=$data/volts-table.md
{
  echo '| Volts | "Center Freq" | "Bandwidth" | "Gain" |'
  echo '|---|---|---|---|'
  for volts in 0 1 2 3 4 5 6 7 8 9 10; do
    sample=$(awk -v v="$volts" 'BEGIN { printf "%.2f", v / 10 }')
    nominal_rate=$(awk -v v="$volts" 'BEGIN { printf "%.6f", 4 * 440 * 2 ^ (v - 5) }')
    freq=$(first_samples "$nominal_rate" --pin "Filter Type=BP" --pin "Center Freq=$sample" --pin "Bandwidth=0.5")
    band=$(first_samples 1760 --pin "Filter Type=BP" --pin "Center Freq=0.5" --pin "Bandwidth=$sample")
    gain=$(first_samples 1760 --pin "Filter Type=EQ Peak" --pin "Center Freq=0.5" --pin "Bandwidth=0.5" \
           --pin "Gain=$sample")
    awk -v volts="$volts" -v rate="$nominal_rate" -v freq="$freq" -v band="$band" -v gain="$gain" \
      "$coefficients"'
      BEGIN {
        pi = atan2(0, -1)
        split(freq, h, " "); solve(h[1], h[2], h[3], h[4], h[5])
        f = acos(-b1 / (1 + b2)) * rate / (2 * pi)
        split(band, h, " "); solve(h[1], h[2], h[3], h[4], h[5])
        bw = asinh((1 - b2) / (1 + b2)) / (log(2) / 2 * pi / 2)
        split(gain, h, " "); solve(h[1], h[2], h[3], h[4], h[5])
        g = 40 * log(sqrt((a0 - a2) / (1 - b2))) / log(10)
        fs = f < 100 ? sprintf("%.2f Hz", f) : f < 1000 ? sprintf("%.1f Hz", f) : sprintf("%.0f Hz", f)
        bs = bw < 0.005 ? "0 (the narrowest)" : sprintf("%.2f octaves", bw)
        gs = sprintf("%+.1f dB", g)
        if (gs == "+0.0 dB" || gs == "-0.0 dB") gs = "0.0 dB"
        printf "| %d | %s | %s | %s |\n", volts, fs, bs, gs
      }'
  done
} >"$table"

# In docs/manual/ the manual's table is replaced by the one just made.
if [[ $(realpath -m "$final") == $(realpath -m docs/manual) ]]; then
  awk -v table="$table" '
    /^<!-- volts -->$/ { print; while ((getline row < table) > 0) print row; skipping = 1; next }
    skipping && /^\|/ { next }
    { skipping = 0; print }' "$manual" >"$manual.tmp"
  grep -q '^| 10 |' "$manual.tmp" || { echo "manual-pictures: the volts table did not reach $manual" >&2; rm -f "$manual.tmp"; exit 1; }
  mv "$manual.tmp" "$manual"
fi
pictures=$(find "$out" -name '*.png' | wc -l)
files=$(find "$data" -type f | wc -l)
chmod 755 "$out"
rm -rf "$final"
mv "$out" "$final"
trap - EXIT
echo "manual-pictures: wrote $pictures pictures and $files data files in $final"
