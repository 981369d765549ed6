#!/usr/bin/env bash
# The manual's controls table against the editor: each row's gestures ("Played as"),
# played by `modhost edit` on the starting patch of the manual's pictures, must change
# exactly the pins its "Pins it changes" column names ("none": no pin), and the rows must
# be numbered 1, 2, 3, ... as the pictures are.
#   manual_gestures_test.sh MODHOST VELMORA MANUAL START_PATCH
set -euo pipefail
[[ $# -eq 4 ]] || { echo "usage: $0 MODHOST VELMORA MANUAL START_PATCH" >&2; exit 2; }
modhost=$1 velmora=$2 manual=$3 start=$4
export LC_ALL=C

edit() { "$modhost" edit "$velmora" --size 400x200 --patch "$start" "$@" | grep -v '^#'; }
baseline=$(edit)
[[ -n $baseline ]] || { echo "modhost edit printed no pins" >&2; exit 1; }

failures=0
rows=0
while IFS= read -r line; do
  rows=$((rows + 1))
  if [[ ! $line =~ ^\|\ ([0-9]+)\ \|\ ([^|]+)\ \|\ ([^|]+)\ \|\ ([^|]+)\ \|\ ([^|]+)\ \|\ \`([^\`]+)\`\ \|$ ]]; then
    echo "FAIL: not a row \"| # | gesture | where | what | pins | \`gestures\` |\": $line"
    failures=$((failures + 1))
    continue
  fi
  number=${BASH_REMATCH[1]} gesture=${BASH_REMATCH[2]} pins=${BASH_REMATCH[5]} played=${BASH_REMATCH[6]}
  if [[ $number != "$rows" ]]; then
    echo "FAIL: row $rows is numbered $number"
    failures=$((failures + 1))
  fi
  if [[ $pins == none ]]; then
    expected=
  else
    expected=$(grep -o '"[^"]*"' <<<"$pins" | tr -d '"' | sort -u)
    [[ -n $expected ]] || { echo "FAIL: row $number names no pin in quotes: $pins"; failures=$((failures + 1)); continue; }
  fi
  args=()
  IFS=';' read -ra parts <<<"$played"
  for part in "${parts[@]}"; do
    part=$(sed 's/^ *//; s/ *$//' <<<"$part")
    args+=(-g "$part")
  done
  if ! after=$(edit "${args[@]}"); then
    echo "FAIL: row $number ($gesture): modhost edit refused: $played"
    failures=$((failures + 1))
    continue
  fi
  # The pins whose value differs from the untouched patch, and any that appeared or went.
  changed=$(awk 'NR == FNR { split($0, kv, "="); before[kv[1]] = substr($0, length(kv[1]) + 2); next }
                 { split($0, kv, "="); name = kv[1]; seen[name] = 1
                   if (!(name in before) || before[name] != substr($0, length(name) + 2)) print name }
                 END { for (name in before) if (!(name in seen)) print name }' \
              <(echo "$baseline") <(echo "$after") | sort -u)
  if [[ $changed != "$expected" ]]; then
    echo "FAIL: row $number ($gesture, \`$played\`)"
    echo "  the manual says: ${expected:-none}" | paste -sd' '
    echo "  modhost edit:    ${changed:-none}" | paste -sd' '
    failures=$((failures + 1))
  fi
done < <(awk '/^<!-- controls -->$/ { on = 1; next } on && /^\|/ { print; seen = 1; next } on && seen { exit }' "$manual" |
         grep -v '^| # |\|^|---')

if [[ $rows -eq 0 ]]; then
  echo "FAIL: $manual has no table after <!-- controls -->"
  exit 1
fi
if [[ $failures -gt 0 ]]; then
  echo "$failures of $rows controls rows differ from what the editor does"
  exit 1
fi
echo "all $rows rows of the controls table change exactly the pins they name"
