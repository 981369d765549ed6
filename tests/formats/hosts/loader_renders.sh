#!/usr/bin/env bash
# Both plug-ins through their VST3 and CLAP builds, in our own loaders: each case of
# render_cases.sh at 44.1 and 48 kHz, in blocks of 64, 256 and 1000 frames, must give
# exactly modhost's samples; the parameters reach the plug-in as the first block's
# changes, the nodes as restored state.
#   loader_renders.sh OUT_DIR BUNDLES_DIR BIN_DIR
set -euo pipefail
out=$1 bundles=$2 bin=$3
. "$(dirname "${BASH_SOURCE[0]}")/host_env.sh"
host_setup "$out"
. "$hosts_dir/render_cases.sh"

declare -A binary=([velmora]=Velmora [module]=Module)
checked=0
for n in "${!render_cases[@]}"; do
  entry=${render_cases[$n]}
  plugin=$(case_plugin "$entry")
  IFS=';' read -r -a items <<<"$(case_values "$entry")"
  args=()
  for item in "${items[@]}"; do args+=(--param "$item"); done
  nodes=$(case_nodes "$entry")
  [ -n "$nodes" ] && args+=(--state "nodes=$nodes")
  for rate in 44100 48000; do
    expected="expected-$n-$rate.wav"
    expected_render "$entry" "$rate" "$expected"
    input=$(case_input "$plugin" "$rate")
    for format in vst3 clap; do
      for block in 64 256 1000; do
        got="$format-$n-$rate-$block.wav"
        timeout 60 "$bin/${format}_render" "$bundles/${binary[$plugin]}.$format" --rate "$rate" --block "$block" \
          --input "$input" --output "$got" "${args[@]}" >"$format.log" 2>&1 ||
          fail "$format loader refused case $n ($entry) at $rate Hz, block $block"
        "$WAV_TOOL" equal "$got" "$expected" >compare.log 2>&1 ||
          fail "$format render of case $n ($entry) at $rate Hz, block $block differs from modhost's"
        checked=$((checked + 1))
      done
    done
  done
done
# The settings reach the plug-in: two cases of one plug-in never sound alike.
"$WAV_TOOL" differ vst3-0-48000-256.wav vst3-1-48000-256.wav >/dev/null || fail "Velmora's cases sound alike"
"$WAV_TOOL" differ clap-2-48000-256.wav clap-3-48000-256.wav >/dev/null || fail "the filter's cases sound alike"
echo "$checked renders equal modhost's"
