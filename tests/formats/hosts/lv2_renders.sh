#!/usr/bin/env bash
# Both plug-ins' LV2 bundles in Debian's file hosts: every case of render_cases.sh at
# 44.1 and 48 kHz through lv2file, in blocks of 64 and 1000 frames, must give exactly
# modhost's samples. The parameters and Velmora's nodes reach the plug-in as a preset of
# this test's own (lv2file's -P applies presets with string state); the filter's
# modulated inputs read a silent channel. lv2apply takes no plug-in with atom ports
# (both have them, for their state and programs): the test holds it to exactly that
# refusal, so a bundle it starts to accept shows here and gets its comparison.
#   lv2_renders.sh OUT_DIR BUNDLES_DIR BIN_DIR
set -euo pipefail
out=$1 bundles=$2 bin=$3
. "$(dirname "${BASH_SOURCE[0]}")/host_env.sh"
host_setup "$out"
. "$hosts_dir/render_cases.sh"
use_lv2_bundles "$bundles"
mkdir -p user/presets.lv2
export LV2_PATH="$LV2_PATH:$PWD/user"

declare -A uri=([velmora]=urn:velmora:envelope [module]=urn:velmora:biquad)
symbol() { echo "$1" | tr 'A-Z' 'a-z' | sed 's/[^a-z0-9][^a-z0-9]*/_/g; s/^_//; s/_$//'; }

# One preset per case, all in one bundle: "case N" with the case's values and nodes.
{
  echo '@prefix lv2: <http://lv2plug.in/ns/lv2core#> . @prefix pset: <http://lv2plug.in/ns/ext/presets#> .'
  echo '@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> . @prefix state: <http://lv2plug.in/ns/ext/state#> .'
} >user/presets.lv2/manifest.ttl
for n in "${!render_cases[@]}"; do
  entry=${render_cases[$n]}
  plugin=$(case_plugin "$entry")
  IFS=';' read -r -a items <<<"$(case_values "$entry")"
  ports=()
  for item in "${items[@]}"; do ports+=("[ lv2:symbol \"$(symbol "${item%%=*}")\" ; pset:value ${item#*=} ]"); done
  nodes=$(case_nodes "$entry")
  state=""
  [ -n "$nodes" ] && state="; state:state [ <${uri[$plugin]}#nodes> \"$nodes\" ]"
  {
    echo "<urn:hosts-test:case$n> a pset:Preset ; lv2:appliesTo <${uri[$plugin]}> ; rdfs:label \"case $n\" ;"
    echo "  lv2:port $(IFS=,; echo "${ports[*]}") $state ."
  } >>user/presets.lv2/manifest.ttl
done

checked=0
for n in "${!render_cases[@]}"; do
  entry=${render_cases[$n]}
  plugin=$(case_plugin "$entry")
  for rate in 44100 48000; do
    expected="expected-$n-$rate.wav"
    expected_render "$entry" "$rate" "$expected"
    input=$(case_input "$plugin" "$rate")
    # lv2file's -P restores a preset's state but leaves the control ports at their
    # defaults: the values go by -p as well.
    controls=()
    IFS=';' read -r -a items <<<"$(case_values "$entry")"
    for item in "${items[@]}"; do controls+=(-p "$(symbol "${item%%=*}"):${item#*=}"); done
    connect=()
    if [ "$plugin" = module ]; then
      # lv2file feeds every input port from a channel: the signal, then silence.
      input="input-module-$rate-2ch.wav"
      [ -f "$input" ] || "$WAV_TOOL" noise "$input" "$rate" "$(case_seconds module)" 7 0.5 2 || fail "no input"
      connect=(-c 1:lv2_input)
      for port in center_freq bandwidth gain a0 a1 a2 b1 b2; do connect+=(-c "2:lv2_$port"); done
    fi
    for block in 64 1000; do
      got="lv2file-$n-$rate-$block.wav"
      timeout 60 lv2file -b "$block" "${connect[@]}" "${controls[@]}" -P "case $n" -i "$input" -o "$got" "${uri[$plugin]}" \
        >lv2file.log 2>&1 || fail "lv2file ended with $? (139: it crashed) on case $n ($entry) at $rate Hz, block $block"
      "$WAV_TOOL" equal "$got" "$expected" >compare.log 2>&1 ||
        fail "lv2file's render of case $n ($entry) at $rate Hz, block $block differs from modhost's"
      checked=$((checked + 1))
    done
  done
done

for plugin in velmora module; do
  status=0
  timeout 60 lv2apply -i "$(case_input "$plugin" 48000)" -o "lv2apply-$plugin.wav" "${uri[$plugin]}" \
    >"lv2apply-$plugin.log" 2>&1 || status=$?
  if [ "$status" = 5 ] && grep -q 'has unsupported type' "lv2apply-$plugin.log"; then
    echo "lv2apply refuses $plugin's atom ports, as it refuses every atom port"
  else
    fail "lv2apply with $plugin ended with $status, not the refusal of atom ports"
  fi
done
echo "$checked lv2file renders equal modhost's"
