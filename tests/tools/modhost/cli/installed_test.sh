#!/usr/bin/env bash
# `cmake --install --component modhost` into a prefix of the test's own: the tool, its
# manual page and its platform libraries; the installed tool loads its libraries from the
# prefix, not the build, and paints and renders what the built one does.
#   installed_test.sh BUILD_DIR BUILT_MODHOST VELMORA MODULE
set -euo pipefail
build=$1 built=$2 velmora=$3 module=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
faults=0
fault() { echo "FAULT: $*"; faults=$((faults + 1)); }

if ! cmake --install "$build" --component modhost --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAULT: cmake --install failed"
  exit 1
fi
tool=$prefix/bin/modhost
for f in bin/modhost lib/modhost/libplatform_services.so lib/modhost/libplatform_text.so share/man/man1/modhost.1; do
  [ -e "$prefix/$f" ] || fault "$f is not installed"
done
[ "$faults" -eq 0 ] || exit 1
if readelf -d "$tool" | grep -E '\((RPATH|RUNPATH)\)' | grep -q "$build"; then
  fault "the installed tool's run path names the build tree"
fi

paint=(paint "$velmora" --size 400x200 -g "drag node 2 by 30,-20")
LD_DEBUG=libs "$tool" "${paint[@]}" -o "$work/installed.png" >"$work/paint.log" 2>&1 || { cat "$work/paint.log"; fault "the installed tool cannot paint"; }
"$built" "${paint[@]}" -o "$work/built.png" >/dev/null
cmp -s "$work/installed.png" "$work/built.png" || fault "the installed tool paints another picture"
for lib in libplatform_services.so libplatform_text.so; do
  grep -Eq "calling init: $prefix/(bin/\.\./)?lib/modhost/$lib" "$work/paint.log" || fault "$lib was not loaded from the prefix"
done

render=(render "$module" --pin Input=noise:3 --pin "Filter Type=LP" --duration 0.5)
"$tool" "${render[@]}" --wav "$work/installed.wav" >/dev/null || fault "the installed tool cannot render"
"$built" "${render[@]}" --wav "$work/built.wav" >/dev/null
cmp -s "$work/installed.wav" "$work/built.wav" || fault "the installed tool renders other samples"

if [ "$faults" -ne 0 ]; then
  echo "$faults fault(s)"
  exit 1
fi
echo "the installed modhost runs from $prefix"
