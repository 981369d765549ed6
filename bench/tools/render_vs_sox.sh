#!/usr/bin/env bash
# One file through the filter to a file, as a user runs it: the whole-process time and
# peak memory of `modhost render` (a 1 kHz low-pass, Q 0.707) beside sox's own biquad
# low-pass of the same order and frequency on the same file, for 1, 10 and 60 minutes of
# mono 32-bit float audio at 44.1 kHz, each writing a new file (the output of the run
# before is removed first, outside the timing). Each figure is the best of five runs.
# sox serves this measurement only (apt-get install sox); nothing else needs it.
#   bash bench/tools/render_vs_sox.sh [BIN]      (default build/native-release/bin)
set -euo pipefail
bin=${1:-build/native-release/bin}
command -v sox >/dev/null || { echo "sox is missing: apt-get install sox" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Best elapsed seconds and largest peak resident size (MiB) of five runs of a command.
measure() {
  local out=$1 best="" peak=0
  shift
  for _ in 1 2 3 4 5; do
    rm -f "$out"
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1
    read -r seconds kib <"$work/time"
    if [ -z "$best" ] || awk "BEGIN { exit !($seconds < $best) }"; then best=$seconds; fi
    [ "$kib" -gt "$peak" ] && peak=$kib
  done
  echo "$best $(awk "BEGIN { printf \"%.1f\", $peak / 1024 }")"
}

printf '%-8s %14s %14s %16s %16s\n' audio "modhost (s)" "sox (s)" "modhost (MiB)" "sox (MiB)"
for minutes in 1 10 60; do
  in=$work/noise$minutes.wav
  # The input: white noise written by modhost itself, the filter passing it unchanged.
  "$bin/modhost" render "$bin/Module.so" --pin "Filter Type=Custom" --pin a0=0.1 --pin Input=noise:1:0.5 \
    --block 4096 --duration $((minutes * 60)) --wav "$in" >/dev/null
  read -r mh_s mh_mib < <(measure "$work/modhost.wav" "$bin/modhost" render "$bin/Module.so" --pin "Input=file:$in" \
    --pin "Center Freq=100" --pin "Bandwidth=0.19" --duration $((minutes * 60)) --wav "$work/modhost.wav")
  read -r sx_s sx_mib < <(measure "$work/sox.wav" sox "$in" -e floating-point -b 32 "$work/sox.wav" lowpass -2 1000 0.707q)
  printf '%-8s %14s %14s %16s %16s\n' "$minutes min" "$mh_s" "$sx_s" "$mh_mib" "$sx_mib"
  rm -f "$in" "$work/modhost.wav" "$work/sox.wav"
done
