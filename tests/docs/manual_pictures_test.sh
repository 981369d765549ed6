#!/usr/bin/env bash
# The manual's pictures against what scripts/manual-pictures.sh makes now: the script runs
# into a folder of its own, and
# - every editor picture (painted by modhost) and every data file (what each plot is
#   drawn from, the gestures' starting patch, the volts table) must equal the committed
#   one byte for byte; gnuplot's pictures depend on the fonts and the cairo of the
#   machine, so for them the data is compared and the picture must exist;
# - docs/manual/ holds nothing the script no longer makes;
# - the volts table in docs/manual.md is the one the script measured;
# - every picture the manual shows from manual/ is one the script makes, and every
#   picture it makes is shown.
#   manual_pictures_test.sh SOURCE_DIR BIN_DIR WORK_DIR
set -euo pipefail
[[ $# -eq 3 ]] || { echo "usage: $0 SOURCE_DIR BIN_DIR WORK_DIR" >&2; exit 2; }
source_dir=$1 bin_dir=$2 work=$3
export LC_ALL=C
committed=$source_dir/docs/manual
manual=$source_dir/docs/manual.md

rm -rf "$work"
mkdir -p "$work"
made=$work/manual
bash "$source_dir/scripts/manual-pictures.sh" "$bin_dir" "$made" >/dev/null

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

count=0
while IFS= read -r file; do
  count=$((count + 1))
  if [[ ! -f $committed/$file ]]; then
    fail "docs/manual/$file is not committed (run the docs target and commit it)"
  elif [[ $file == plot-*.png ]]; then
    [[ -s $committed/$file && $(head -c 8 "$committed/$file" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] ||
      fail "docs/manual/$file is not a PNG"
  elif ! cmp -s "$made/$file" "$committed/$file"; then
    fail "docs/manual/$file differs from what scripts/manual-pictures.sh makes now (run the docs target)"
  fi
done < <(cd "$made" && find . -type f | sed 's|^\./||' | sort)
[[ $count -gt 0 ]] || fail "scripts/manual-pictures.sh made nothing"

while IFS= read -r file; do
  [[ -f $made/$file ]] || fail "docs/manual/$file is no longer made by scripts/manual-pictures.sh"
done < <(cd "$committed" && find . -type f | sed 's|^\./||' | sort)

# The volts table: the rows after the marker, as the script wrote them.
in_manual=$(awk '/^<!-- volts -->$/ { on = 1; next } on && /^\|/ { print; next } on { exit }' "$manual")
[[ -n $in_manual ]] || fail "docs/manual.md has no table after <!-- volts -->"
if [[ $in_manual != "$(cat "$made/data/volts-table.md")" ]]; then
  fail "the volts table of docs/manual.md differs from what the filter gives:"
  diff <(echo "$in_manual") "$made/data/volts-table.md" || true
fi

shown=$(grep -o '](manual/[^)]*)' "$manual" | sed 's|^](manual/||; s|)$||' | sort -u)
for file in $shown; do
  [[ -f $made/$file ]] || fail "docs/manual.md shows manual/$file, which the script does not make"
done
for file in $(cd "$made" && ls ./*.png | sed 's|^\./||'); do
  grep -qx "$file" <<<"$shown" || fail "manual/$file is made but docs/manual.md does not show it"
done

if [[ $failures -gt 0 ]]; then
  echo "$failures difference(s) between docs/manual/ and what scripts/manual-pictures.sh makes"
  exit 1
fi
echo "docs/manual/: $count files as scripts/manual-pictures.sh makes them"
