#!/usr/bin/env bash
# Both plug-ins in Ardour 7, as LV2 and as VST3: for each, a headless session made by
# ardour7-lua (ardour_session.lua: the dummy backend's input recorded on a mono track
# through the plug-in, a preset and controls set, saved, closed), then ardour7-export
# from a second process, which restores the plug-in from the session. The export's
# left channel (a mono track feeds only the master's left) must equal modhost's render
# of the recorded input with the same settings, sample for sample, from 0.1 s (past
# Ardour's export start, whose first ~4350 samples at 48 kHz are its own ramp) to 256
# samples before the end (the region's closing fade reaches the plug-in's input).
# Velmora's nodes reach the LV2 session by a preset of this test's own and must be in
# the session's state file; the VST3 session's by its saved chunk, set between the two
# processes as a session saved elsewhere would hold them.
#   ardour_sessions.sh OUT_DIR BUNDLES_DIR BIN_DIR
set -euo pipefail
out=$1 bundles=$2 bin=$3
. "$(dirname "${BASH_SOURCE[0]}")/host_env.sh"
host_setup "$out"
lua=$hosts_dir/ardour_session.lua
use_lv2_bundles "$bundles"
mkdir -p user/presets.lv2 "$HOME/.vst3"
export LV2_PATH="$LV2_PATH:$PWD/user"
ln -s "$bundles/Velmora.vst3" "$bundles/Module.vst3" "$HOME/.vst3/"

nodes="(0.0,0.0)(0.02,10.0)(0.1,7.5)(0.2,6.5)(0.3,0.0)(5.0,0.0)(6.0,0.0)(7.0,0.0)(8.0,0.0)"
cat >user/presets.lv2/manifest.ttl <<EOF
@prefix lv2: <http://lv2plug.in/ns/lv2core#> . @prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> . @prefix state: <http://lv2plug.in/ns/ext/state#> .
<urn:hosts-test:ardour> a pset:Preset ; lv2:appliesTo <urn:velmora:envelope> ; rdfs:label "hosts velmora" ;
  lv2:port [ lv2:symbol "sustain_seg" ; pset:value 2 ] , [ lv2:symbol "end_seg" ; pset:value 3 ] ;
  state:state [ <urn:velmora:envelope#nodes> "$nodes" ] .
EOF

# Ardour indexes VST3 bundles by its own scanner, which ardour7-lua does not run.
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 /usr/lib/ardour7/ardour-vst3-scanner -f \
  "$HOME/.vst3/Velmora.vst3" "$HOME/.vst3/Module.vst3" >vst3-scanner.log 2>&1 || fail "the VST3 scanner failed"

# modhost's render of the recorded input: velmora|module RECORDING OUT.
expected_render() {
  local plugin=$1 recording=$2 to=$3 seconds
  seconds=$(awk -v f="$("$bin/wav_tool" frames "$recording")" 'BEGIN { printf "%.6f", f / 48000 }')
  if [ "$plugin" = velmora ]; then
    local params
    params=$("$bin/modhost" edit "$bin/Velmora.so" --pin "nodes=$nodes" --pin "Sustain Seg=2" --pin "End Seg=3" \
      --rate 48000 | sed -n 's/^EnvParams=//p')
    "$bin/modhost" render "$bin/Velmora.so" --pin "EnvParams=$params" --pin "Sustain Seg=2" --pin "End Seg=3" \
      --pin "Gate=file:$recording" --rate 48000 --duration "$seconds" --wav "$to" >/dev/null
  else
    # The DAW's 2500 Hz and 1 octave are samples of a tenth on the filter's pins.
    "$bin/modhost" render "$bin/Module.so" --pin "Filter Type=2" --pin "Center Freq=250" --pin Bandwidth=0.1 \
      --pin Quality=1 --pin "Input=file:$recording" --rate 48000 --duration "$seconds" --wav "$to" >/dev/null
  fi
}

# Ardour 7.3's own tools die now and then on their way out: ardour7-export aborts in about
# one run in six in ~PortExportChannel, when the export channels are freed after the
# export ("double free or corruption", "free(): invalid pointer", "munmap_chunk(): invalid
# pointer"; SIGABRT, at times SIGSEGV), and it does so alike for a session of one track
# and no plug-in at all (gdb shows the same stack). ardour7-lua has crashed the same way
# making a session, and ardour7-export once hung at "Writing" for good (one run in many,
# under load). So a host command that ends with one of STATUSES runs again, up to
# kHostTries runs in all: the test says which command, how it ended and that it runs again,
# and keeps each failed run's log as NAME-tryN.log. Every export that does finish is still
# compared with modhost's render sample for sample, so a retry hides nothing of the
# plug-ins. Any other failure, and the last run's, is the caller's to report; `retried` then
# says how the runs before it ended.
#   run_retried WHAT "STATUSES" LOG COMMAND...
kHostTries=4
run_retried() {
  local what=$1 statuses=$2 log=$3 status try how
  shift 3
  retried=""
  for ((try = 1; ; try++)); do
    status=0
    "$@" >"$log" 2>&1 || status=$?
    if [ "$status" = 0 ] || [[ " $statuses " != *" $status "* ]] || [ "$try" -ge "$kHostTries" ]; then
      return "$status"
    fi
    if [ "$status" = 124 ]; then
      how="hung (exit 124, timeout)"
    else
      how="died of SIG$(kill -l $((status - 128))) (exit $status)"
    fi
    retried="${retried:+$retried; }run $try $how"
    mv "$log" "${log%.log}-try$try.log"
    echo "RETRIED: $what $how; running it again. The log of that run, ${log%.log}-try$try.log, ends:" >&2
    tail -n 2 "${log%.log}-try$try.log" | sed 's/^/  /' >&2
  done
}

# A new session NAME by ardour_session.lua (its arguments after the name follow), in a
# folder that no earlier run left anything in.
make_session() {
  local name=$1
  shift
  rm -rf "$name"
  timeout 180 ardour7-lua "$lua" "$PWD/$name" "$name" "$@"
}

# name|plugin|kind|uri|device|preset|controls (LABEL=VALUE;...)
filter="Filter Type=2;Center Freq=2500;Bandwidth=1;Quality=1"
sessions=(
  "velmora_lv2|velmora|LV2|urn:velmora:envelope|Square Wave|hosts velmora|"
  "module_lv2|module|LV2|urn:velmora:biquad|Uniform White Noise|Default|$filter"
  "velmora_vst3|velmora|VST3|Velmora|Square Wave|-|Sustain Seg=2;End Seg=3"
  "module_vst3|module|VST3|Module|Uniform White Noise|-|$filter"
)
for entry in "${sessions[@]}"; do
  IFS='|' read -r name plugin kind uri device preset controls <<<"$entry"
  control_args=()
  [ -n "$controls" ] && IFS=';' read -r -a control_args <<<"$controls"
  run_retried "ardour7-lua making the $name session" "134 139" "$name-session.log" \
    make_session "$name" "$uri" "$kind" "$device" 2 "$preset" "${control_args[@]}" ||
    fail "ardour7-lua could not make the $name session (exit $?)${retried:+, after: $retried}"
  grep -q '^saved$' "$name-session.log" || fail "the $name session was not saved"
  recording=$(ls "$name"/interchange/"$name"/audiofiles/*.wav 2>/dev/null | head -n1)
  [ -n "$recording" ] || fail "the $name session recorded nothing"

  if [ "$plugin" = velmora ]; then
    if [ "$kind" = LV2 ]; then
      grep -rqF "$nodes" "$name/plugins" || fail "the $name session's state files lack the nodes"
    else
      "$bin/session_vst3_state" "$name/$name.ardour" Velmora "nodes=$nodes" >>"$name-session.log" 2>&1 ||
        fail "cannot set the nodes in the $name session"
    fi
  fi

  run_retried "ardour7-export of $name" "124 134 139" "$name-export.log" \
    timeout 90 ardour7-export -b float -o "$PWD/$name-export.wav" "$PWD/$name" "$name" ||
    fail "ardour7-export of $name ended with $?${retried:+, after: $retried}"
  expected_render "$plugin" "$recording" "$name-modhost.wav" || fail "modhost could not render $name"
  frames=$("$bin/wav_tool" frames "$recording")
  compared=$((frames - 4800 - 256))
  [ "$compared" -gt 48000 ] || fail "the $name recording is too short ($frames frames)"
  "$bin/wav_tool" equal "$name-export.wav" "$name-modhost.wav" --skip-a 4800 --skip-b 4800 --frames "$compared" \
    >"$name-compare.log" 2>&1 || { cat "$name-compare.log" >&2; fail "Ardour's export of $name differs from modhost's"; }
  echo "$name: $(head -n1 "$name-compare.log")"
done
