#!/usr/bin/env bash
# cpack's Debian package of the DAW formats: its control fields, with the dependencies
# dpkg-shlibdeps computed; its files under /usr as `cmake --install` lays them out (the
# checks of install_test.sh); every binary stripped of its symbol table and debug
# information.
#   package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAULT: cpack failed"
  exit 1
fi
. "$(dirname "$0")/tree_checks.sh"

packages=("$work"/out/*.deb)
[ ${#packages[@]} -eq 1 ] && [ -f "${packages[0]}" ] || { echo "FAULT: cpack made no single .deb: ${packages[*]}"; exit 1; }
deb=${packages[0]}
field() { dpkg-deb -f "$deb" "$1"; }

[ "$(field Package)" = velmora-plugins ] || fault "Package is '$(field Package)'"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fault "Architecture is '$(field Architecture)'"
[ "$(field Section)" = sound ] || fault "Section is '$(field Section)'"
[ -n "$(field Version)" ] || fault "no Version"
[ -n "$(field Maintainer)" ] || fault "no Maintainer"
# Computed by dpkg-shlibdeps from the binaries: the C library with a version at least.
field Depends | grep -qE '(^|, )libc6 \(>= [0-9.]+\)' || fault "Depends '$(field Depends)' was not computed from the binaries"
dpkg-deb -I "$deb" >/dev/null || fault "dpkg-deb -I cannot read the package"

listing=$(dpkg-deb -c "$deb")
for entry in ./usr/lib/lv2/Velmora.lv2/manifest.ttl ./usr/lib/lv2/Module.lv2/manifest.ttl \
             ./usr/lib/clap/Velmora.clap ./usr/lib/clap/Module.clap ./usr/bin/velmora-jack ./usr/bin/module-jack; do
  grep -qF " $entry" <<<"$listing" || fault "dpkg-deb -c lists no $entry"
done

dpkg-deb -x "$deb" "$work/root"
check_tree "$work/root/usr" "$build" "$source"
while read -r file; do
  is_elf "$file" || continue
  sections=$(readelf -SW "$file")
  if grep -qE '\] \.(symtab|debug_[a-z]+) ' <<<"$sections"; then
    fault "${file#"$work/root"/} is not stripped: $(grep -oE '\.(symtab|debug_[a-z]+)' <<<"$sections" | sort -u | tr '\n' ' ')"
  fi
done < <(find "$work/root" -type f)
exit_with_faults
