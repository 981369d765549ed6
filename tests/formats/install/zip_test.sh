#!/usr/bin/env bash
# cpack's zip of the Windows build: the modular host's two DLLs at its top, stripped to
# their export tables and each still a plug-in modhost.exe loads under Wine, and the VST3
# and CLAP builds of both in their folders, stripped too.
#   zip_test.sh BUILD_DIR OBJDUMP MODHOST_EXE EMULATOR...
set -euo pipefail
build=$1
objdump=$2
modhost=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAULT: cpack failed"
  exit 1
fi
zips=("$work"/out/*.zip)
[ ${#zips[@]} -eq 1 ] && [ -f "${zips[0]}" ] || { echo "FAULT: cpack made no single zip"; exit 1; }
mkdir "$work/x"
(cd "$work/x" && cmake -E tar xf "${zips[0]}")

faults=0
fault() {
  echo "FAULT: $*"
  faults=$((faults + 1))
}
listed=$(cd "$work/x" && find . -type f | sed 's|^\./[^/]*/||' | sort | tr '\n' ' ')
want="Module.dll Velmora.dll clap/Module.clap clap/Velmora.clap vst3/Module.vst3/Contents/x86-win/Module.vst3 vst3/Velmora.vst3/Contents/x86-win/Velmora.vst3 "
[ "$listed" = "$want" ] || fault "the zip holds '$listed', not '$want'"
for binary in clap/Module.clap clap/Velmora.clap vst3/Module.vst3/Contents/x86-win/Module.vst3 \
              vst3/Velmora.vst3/Contents/x86-win/Velmora.vst3; do
  file=$(find "$work/x" -path "*/$binary" | head -n 1)
  [ -n "$file" ] || continue
  # Read whole first: grep -q would end the pipe early, which pipefail counts as a failure.
  sections=$("$objdump" -h "$file")
  grep -q '\.debug' <<<"$sections" && fault "$binary keeps debug sections"
  exports=$("$objdump" -p "$file")
  grep -qE '\] (GetPluginFactory|clap_entry)$' <<<"$exports" || fault "$binary exports no format entry"
done
# Each DLL with a pin only it declares.
for entry in 'Velmora:"Envelope Out"' 'Module:"Filter Type"'; do
  dll=${entry%%:*}
  pin=${entry#*:}
  file=$(find "$work/x" -name "$dll.dll" | head -n 1)
  [ -n "$file" ] || continue
  # A stripped DLL keeps only the few symbols of its import thunks, no debug sections.
  symbols=$("$objdump" -t "$file" | grep -c '^\[' || true)
  [ "$symbols" -lt 20 ] || fault "$dll.dll keeps $symbols symbols: not stripped"
  "$objdump" -h "$file" | grep -q '\.debug' && fault "$dll.dll keeps debug sections"
  out=$("$@" "$modhost" info "Z:$file" 2>&1) || fault "modhost.exe cannot load the zipped $dll.dll: $out"
  grep -qF "$pin" <<<"$out" || fault "modhost.exe info of the zipped $dll.dll lists no pin $pin: $out"
done
if [ $faults -ne 0 ]; then
  echo "$faults faults"
  exit 1
fi
echo "the zip holds the two stripped DLLs, and both load"
