#!/usr/bin/env bash
# A plug-in never stops its host: both plug-ins' VST3 and CLAP builds in our loaders
# take hostile values and state (texts that are no envelope, texts past every bound,
# numbers out of range or not numbers at all) and must still process the whole file
# and give finite samples.
#   hostile_inputs.sh OUT_DIR BUNDLES_DIR BIN_DIR
set -euo pipefail
out=$1 bundles=$2 bin=$3
. "$(dirname "${BASH_SOURCE[0]}")/host_env.sh"
host_setup "$out"

"$bin/wav_tool" gate gate.wav 48000 0.5 0.01:1,0.2:0,0.3:1 || fail "no gate"
"$bin/wav_tool" noise noise.wav 48000 0.5 3 0.9 || fail "no noise"
long=$(head -c 40000 /dev/zero | tr '\0' '(')
numbers=$(printf '1e39,%.0s' $(seq 1 3000))
# plugin|input|one argument per line
cases=(
  "Velmora|gate.wav|--state|nodes=(((garbage"
  "Velmora|gate.wav|--state|nodes=$long"
  "Velmora|gate.wav|--state|nodes=(0.0,1e38)(nan,inf)(-5,-5)(1e30,1)(2,2)(3,3)(4,4)(5,5)(6,6)"
  "Velmora|gate.wav|--state|envparams=$numbers"
  "Velmora|gate.wav|--state|envparams=nan,nan,nan,nan,-1e30,0,,,,"
  "Velmora|gate.wav|--param|End Seg=1e30|--param|Sustain Seg=-7"
  "Velmora|gate.wav|--param|Horiz Zoom=nan|--state|file_name=$long"
  "Module|noise.wav|--param|Center Freq=nan|--param|Bandwidth=inf"
  "Module|noise.wav|--param|Filter Type=99|--param|Quality=-4"
  # Custom coefficients at their bounds but stable (|b2| < 1, |b1| < 1 + b2): the filter
  # runs away only with unstable ones, as its manual says.
  "Module|noise.wav|--param|Filter Type=7|--param|a0=10|--param|a1=-10|--param|b1=-1.9|--param|b2=0.95"
  "Module|noise.wav|--param|Gain=1e30|--param|Input Mode=1|--param|Quality=1"
)
checked=0
for n in "${!cases[@]}"; do
  IFS='|' read -r -a words <<<"${cases[$n]}"
  plugin=${words[0]} input=${words[1]}
  args=("${words[@]:2}")
  for format in vst3 clap; do
    got="$format-$n.wav"
    timeout 60 "$bin/${format}_render" "$bundles/$plugin.$format" --rate 48000 --block 256 --input "$input" \
      --output "$got" "${args[@]}" >"$format.log" 2>&1 || fail "$format: $plugin stopped on hostile case $n"
    "$bin/wav_tool" finite "$got" >finite.log 2>&1 || fail "$format: $plugin gave samples that are not finite, case $n"
    [ "$("$bin/wav_tool" frames "$got")" = "$("$bin/wav_tool" frames "$input")" ] || fail "$format: short output, case $n"
    checked=$((checked + 1))
  done
done
echo "$checked hostile runs processed every frame with finite samples"
