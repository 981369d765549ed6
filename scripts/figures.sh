#!/usr/bin/env bash
# Regenerates docs/figures.md from one run of every benchmark program (medians of five
# repetitions), the whole-process timing of modhost beside sox, and modhost's start-up
# and peak memory, so that the figures the documents quote are never stale.
#   bash scripts/figures.sh [BUILD_BIN]     (default build/native-release/bin)
# It builds nothing: run the main job or `cmake --build --preset native-release` first.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/native-release/bin}
out=docs/figures.md
programs=(envelope_bench biquad_bench adapter_bench host_bench draw_bench paint_bench)
for p in "${programs[@]}"; do
  [ -x "$bin/$p" ] || { echo "$bin/$p is missing: build the native-release preset first" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing: apt-get install time" >&2; exit 1; }

# Every benchmark program runs on one processor, the last this run may use (the first takes
# most interrupts): on a shared machine a row that moves between processors midway is the
# noisiest figure of a page.
pin=()
if command -v taskset >/dev/null; then
  last=$(taskset -pc $$ | sed 's/.*[-,: ]//')
  pin=(taskset -c "$last")
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One program's medians as table rows: name, time per iteration, and per sample where the
# benchmark counts one (its "per_sample" or "ns/sample" counter, printed in ns). The JSON
# report puts one field on a line, which is all this reads of it; the rows, interleaved at
# random, are put back in the program's order.
table() {
  "${pin[@]}" "$bin/$1" --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true --benchmark_format=json \
    2>/dev/null >"$work/$1.json"
  awk '
    function flush() {
      if (name ~ /_median$/) {
        sub(/_median$/, "", name)
        per_text = per == "" ? "" : sprintf("%.3f", per * 1e9)
        printf "%d %d\t| `%s` | %.4g %s | %s |\n", family, instance, name, real, unit, per_text
      }
      name = ""; per = ""; real = ""; unit = ""; family = 0; instance = 0
    }
    function value(line) { sub(/^[^:]*: */, "", line); sub(/,$/, "", line); gsub(/"/, "", line); return line }
    /"benchmarks"/ { inside = 1 }
    !inside { next }
    /^ *\{/ { flush() }
    /^ *"name":/ { name = value($0) }
    /^ *"family_index":/ { family = value($0) }
    /^ *"per_family_instance_index":/ { instance = value($0) }
    /^ *"real_time":/ { real = value($0) }
    /^ *"time_unit":/ { unit = value($0) }
    /^ *"(per_sample|ns\/sample)":/ { per = value($0) }
    END { flush() }' "$work/$1.json" | sort -s -k1,1n -k2,2n | cut -f2-
}

# Best elapsed seconds and largest peak resident size (KiB) of five runs of a command.
measure() {
  local best="" peak=0
  for _ in 1 2 3 4 5; do
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1
    read -r seconds kib <"$work/time"
    if [ -z "$best" ] || awk "BEGIN { exit !($seconds < $best) }"; then best=$seconds; fi
    [ "$kib" -gt "$peak" ] && peak=$kib
  done
  echo "$best $peak"
}

{
  echo "# Figures"
  echo
  echo "Made by \`bash scripts/figures.sh\` on $(nproc) cores of $(uname -m) ($(. /etc/os-release && echo "$PRETTY_NAME")),"
  echo "$(date -u +%Y-%m-%d). Benchmarks: medians of five repetitions in one run; a fast form and its plain"
  echo "rule, or a module and the adapter around it, are rows of the same program, run side by side,"
  echo "one processor, the repetitions of a program's rows interleaved in random order."
  for p in "${programs[@]}"; do
    echo
    echo "## $p"
    echo
    echo "| benchmark | time per iteration | ns per sample |"
    echo "|---|---|---|"
    table "$p"
  done

  echo
  echo "## modhost as a user runs it"
  echo
  read -r s kib < <(measure "$bin/modhost" info "$bin/Module.so")
  echo "- \`modhost info\` of the filter: ${s} s, peak ${kib} KiB"
  read -r s kib < <(measure "$bin/modhost" render "$bin/Module.so" --pin Input=noise:1 --duration 1 --raw "$work/out.raw")
  echo "- a one-second filter render to a raw file: ${s} s, peak ${kib} KiB"
  # Start-up: the mean wall time of 20 runs of a command that does next to nothing.
  startup() {
    local t0 t1
    t0=$(date +%s%N)
    for _ in $(seq 20); do "$@" >/dev/null 2>&1 || true; done
    t1=$(date +%s%N)
    awk "BEGIN { printf \"%.2f\", ($t1 - $t0) / 20 / 1e6 }"
  }
  echo "- start-up, mean of 20 runs: \`modhost --help\` $(startup "$bin/modhost" --help) ms"
  if command -v sox >/dev/null; then
    echo "  beside \`sox --version\` $(startup sox --version) ms"
    echo
    echo "One file through the filter to a file beside sox's own biquad low-pass (best of five):"
    echo
    echo '```'
    bash bench/tools/render_vs_sox.sh "$bin"
    echo '```'
  else
    echo "- sox is not installed (\`apt-get install sox\`): the comparison with it was not run."
  fi
} >"$work/figures.md"
# Written beside its name and renamed over it, so a failed run leaves the old page.
tmp=$(mktemp "$out.XXXXXX")
cp "$work/figures.md" "$tmp"
mv "$tmp" "$out"
echo "wrote $out"
