#!/usr/bin/env bash
# Velmora's factory presets as envelope files and pictures, made by the editor itself:
# `modhost edit` sets each preset's pins and saves it through the editor's Save
# (examples/<stem>.tr8), `modhost paint` paints it (docs/presets/<stem>.png). The presets
# come from formats/velmora/presets.h through the build's `preset_list`. Run it again
# after a change to the presets or to the editor's painting.
#
#   bash scripts/presets.sh [--bin DIR] [--check]
#
# --bin: the build's bin folder (default build/native-release/bin).
# --check: writes nothing in the tree; makes everything in a temporary folder and fails
#          when any file differs from the committed one (the test that keeps them equal).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bin=$root/build/native-release/bin
check=0
while [ $# -gt 0 ]; do
  case $1 in
    --bin) bin=$2; shift 2 ;;
    --check) check=1; shift ;;
    *) echo "usage: $0 [--bin DIR] [--check]" >&2; exit 2 ;;
  esac
done
for tool in "$bin/modhost" "$bin/preset_list" "$bin/Velmora.so"; do
  [ -f "$tool" ] || { echo "presets.sh: $tool is missing: build the native-release preset first" >&2; exit 1; }
done

examples=$root/examples
pictures=$root/docs/presets
mkdir -p "$pictures"
# Everything is made in a folder beside the destinations, checked, and only then renamed
# into place, so that a failed run leaves the committed files as they were; a check
# works in the system's temporary folder and touches nothing of the tree.
if [ $check -eq 1 ]; then
  work=$(mktemp -d)
else
  work=$(mktemp -d "$root/docs/.presets.XXXXXX")
fi
trap 'rm -rf "$work"' EXIT

list=$("$bin/preset_list")
[ -n "$list" ] || { echo "presets.sh: preset_list printed no presets" >&2; exit 1; }
stems=()
while IFS=$'\t' read -r stem rest; do
  IFS=$'\t' read -r -a pins <<<"$rest"
  args=()
  for pin in "${pins[@]}"; do args+=(--pin "$pin"); done
  # Standard input is no terminal: a dialog left without an answer is cancelled.
  "$bin/modhost" edit "$bin/Velmora.so" "${args[@]}" --save-as "$work/$stem.tr8" \
    -g "set Save=1" -g "set Save=0" </dev/null >/dev/null
  "$bin/modhost" paint "$bin/Velmora.so" "${args[@]}" --size 400x200 -o "$work/$stem.png" </dev/null >/dev/null
  [ "$(stat -c %s "$work/$stem.tr8")" -eq 148 ] || { echo "presets.sh: $stem.tr8 is not 148 bytes" >&2; exit 1; }
  [ -s "$work/$stem.png" ] || { echo "presets.sh: $stem.png is empty" >&2; exit 1; }
  stems+=("$stem")
done <<<"$list"

if [ $check -eq 1 ]; then
  differ=0
  for stem in "${stems[@]}"; do
    cmp -s "$work/$stem.tr8" "$examples/$stem.tr8" || { echo "differs: examples/$stem.tr8"; differ=1; }
    cmp -s "$work/$stem.png" "$pictures/$stem.png" || { echo "differs: docs/presets/$stem.png"; differ=1; }
  done
  [ $differ -eq 0 ] && echo "the ${#stems[@]} presets' files and pictures are as committed"
  exit $differ
fi

for stem in "${stems[@]}"; do
  mv -f "$work/$stem.tr8" "$examples/$stem.tr8"
  mv -f "$work/$stem.png" "$pictures/$stem.png"
  echo "examples/$stem.tr8 docs/presets/$stem.png"
done
