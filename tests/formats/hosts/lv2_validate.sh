#!/usr/bin/env bash
# lv2_validate over each bundle's TTL against the schemas Debian installs. It must be
# clean but for terms of vocabularies whose schema no Debian package installs, so that
# the validator cannot know them:
#   - the MOD schema's mod:brand and mod:label, which DPF writes into every plug-in;
#   - DPF's programs interfaces (http://kxstudio.sf.net/ns/lv2ext/programs#Interface and
#     #UIInterface), which it lists among the plug-in's and the UI's extension data when
#     a plug-in has factory programs.
# Only error or warning blocks that name one of them are dropped; any other fails.
#   lv2_validate.sh OUT_DIR BUNDLE.lv2...
set -euo pipefail
out=$1
shift
. "$(dirname "${BASH_SOURCE[0]}")/host_env.sh"
host_setup "$out"

unknown_schema='http://moddevices\.com/ns/mod#|http://kxstudio\.sf\.net/ns/lv2ext/programs#(UI)?Interface'
for bundle in "$@"; do
  name=$(basename "$bundle")
  [ -f "$bundle/manifest.ttl" ] || fail "$bundle has no manifest.ttl"
  status=0
  timeout 120 lv2_validate "$bundle"/*.ttl >"$name.log" 2>&1 || status=$?
  # 0 clean, 1 errors found; anything else (a missing sord_validate, a timeout) fails.
  [ "$status" -le 1 ] || fail "lv2_validate ended with $status on $name"
  grep -q '^Found [0-9]* errors* among [0-9]* files' "$name.log" || fail "lv2_validate checked nothing in $name"
  # A block is its "error:" or "warning:" line and the indented or empty lines under it.
  awk -v skip="$unknown_schema" '
    function flush() { if (block != "" && block !~ skip) { printf "%s", block; kept++ } block = "" }
    /^(error|warning):/ { flush(); block = $0 "\n"; next }
    (/^[ \t]/ || /^$/) && block != "" { block = block $0 "\n"; next }
    { flush() }
    END { flush(); exit kept > 0 }
  ' "$name.log" >"$name.remaining" || { cat "$name.remaining" >&2; fail "lv2_validate found faults in $name"; }
  dropped=$(grep -c '^error:\|^warning:' "$name.log" || true)
  echo "$name: clean (dropped $dropped blocks about the unknown mod: and programs schemas)"
done
