# Sourced by the render tests: the cases every host renders, the inputs they take and
# what modhost renders for each, which every host's output must equal sample for sample.
# Needs `bin` (the folder of modhost, wav_tool and the plug-ins) and a `fail` function.
#
# A case is "PLUGIN|NAME=VALUE;NAME=VALUE...|NODES": PLUGIN is velmora or module, the
# values are parameters by pin name as a DAW shows them, NODES Velmora's "nodes" state
# (empty for none). A DAW shows the filter's audio pins in Hz, octaves and dB, ten times
# the samples modhost takes; every such value here is a float exactly, so that its tenth
# rounds alike in the plug-in and in modhost's reading of the decimal text.
# Each takes its own input: Velmora a gate pattern, the filter noise.
render_cases=(
  "velmora|Sustain Seg=2;End Seg=3|(0.0,0.0)(0.2,10.0)(1.5,7.5)(3.0,6.5)(4.5,0.0)(5.0,0.0)(6.0,0.0)(7.0,0.0)(8.0,0.0)"
  "velmora|Sustain Seg=8;End Seg=5;Invert=1;Amp/Mod=1|(0.0,2.0)(0.1,9.0)(0.4,3.0)(0.9,8.0)(1.2,1.0)(1.6,6.0)(2.0,0.0)(2.5,4.0)(3.0,0.0)"
  "module|Filter Type=0;Center Freq=800;Bandwidth=2;Quality=0|"
  "module|Filter Type=2;Center Freq=2500;Bandwidth=0.5;Quality=1|"
  "module|Filter Type=4;Center Freq=1200;Bandwidth=1.5;Gain=9;Quality=0|"
  "module|Filter Type=6;Center Freq=5000;Bandwidth=1;Gain=-12;Quality=1|"
)

MODHOST=$bin/modhost WAV_TOOL=$bin/wav_tool VELMORA_SO=$bin/Velmora.so MODULE_SO=$bin/Module.so

case_plugin() { echo "${1%%|*}"; }
case_values() { local rest=${1#*|}; echo "${rest%%|*}"; }
case_nodes() { echo "${1##*|}"; }
case_seconds() { if [ "$1" = velmora ]; then echo 1.2; else echo 1; fi; }

# The input of a case's plug-in at a rate, written once: a gate that rises and falls
# twice (Velmora) or a second of noise (the filter).
case_input() {
  local plugin=$1 rate=$2 file="input-$1-$2.wav"
  if [ ! -f "$file" ]; then
    if [ "$plugin" = velmora ]; then
      "$WAV_TOOL" gate "$file" "$rate" "$(case_seconds velmora)" 0.01:1,0.3:0,0.5:1,0.9:0 || fail "no gate input"
    else
      "$WAV_TOOL" noise "$file" "$rate" "$(case_seconds module)" 7 0.5 || fail "no noise input"
    fi
  fi
  echo "$file"
}

# modhost's render of case $1 at rate $2 into $3, from the case's input. Velmora's
# parameter text comes from its editor, given the nodes and the stage pins at that rate,
# as a DAW's copy of the plug-in makes it from the nodes.
expected_render() {
  local entry=$1 rate=$2 out=$3
  local plugin values nodes input pins=() item
  plugin=$(case_plugin "$entry")
  values=$(case_values "$entry")
  nodes=$(case_nodes "$entry")
  input=$(case_input "$plugin" "$rate")
  IFS=';' read -r -a items <<<"$values"
  for item in "${items[@]}"; do
    case "${item%%=*}" in
      "Center Freq" | Bandwidth | Gain | a0 | a1 | a2 | b1 | b2)
        item="${item%%=*}=$(awk -v v="${item#*=}" 'BEGIN { printf "%.9g", v / 10 }')" ;;
    esac
    pins+=(--pin "$item")
  done
  if [ "$plugin" = velmora ]; then
    local params
    params=$("$MODHOST" edit "$VELMORA_SO" --pin "nodes=$nodes" "${pins[@]}" --rate "$rate" |
      sed -n 's/^EnvParams=//p')
    [ -n "$params" ] || fail "modhost edit gave no parameter text for $entry"
    "$MODHOST" render "$VELMORA_SO" "${pins[@]}" --pin "EnvParams=$params" --pin "Gate=file:$input" \
      --rate "$rate" --duration "$(case_seconds velmora)" --wav "$out" >/dev/null || fail "modhost render of $entry"
  else
    "$MODHOST" render "$MODULE_SO" "${pins[@]}" --pin "Input=file:$input" --rate "$rate" \
      --duration "$(case_seconds module)" --wav "$out" \
      >/dev/null || fail "modhost render of $entry"
  fi
}
