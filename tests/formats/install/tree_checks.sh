# The checks of an installed tree that the install and the package tests share.
# Sourced; check_tree PREFIX BUILD_DIR SOURCE_DIR, then exit_with_faults.

faults=0
fault() {
  echo "FAULT: $*"
  faults=$((faults + 1))
}

is_elf() { [ "$(head -c 4 "$1" | od -An -tx1 | tr -d ' \n')" = "7f454c46" ]; }

# The relative file names an LV2 manifest refers to, <name> without a scheme.
manifest_files() { grep -o '<[^<>:]*>' "$1" | tr -d '<>' | sort -u; }

check_tree() {
  local prefix=$1 build=$2 source=$3
  local plugin program lv2 named count
  for plugin in Velmora Module; do
    program=$(echo "$plugin" | tr 'A-Z' 'a-z')-jack
    lv2=$prefix/lib/lv2/$plugin.lv2
    if [ -f "$lv2/manifest.ttl" ]; then
      count=0
      while read -r named; do
        [ -n "$named" ] || continue
        count=$((count + 1))
        [ -f "$lv2/$named" ] || fault "$plugin.lv2/manifest.ttl names $named, which the bundle lacks"
      done < <(manifest_files "$lv2/manifest.ttl")
      grep -q 'lv2:binary' "$lv2/manifest.ttl" || fault "$plugin.lv2/manifest.ttl names no binary"
      [ $count -ge 2 ] || fault "$plugin.lv2/manifest.ttl names $count files (a binary and its description at least)"
    else
      fault "no lib/lv2/$plugin.lv2/manifest.ttl"
    fi
    local vst3=$prefix/lib/vst3/$plugin.vst3/Contents/x86_64-linux/$plugin.so
    [ -f "$vst3" ] && is_elf "$vst3" || fault "no ELF lib/vst3/$plugin.vst3/Contents/x86_64-linux/$plugin.so"
    [ -f "$prefix/lib/clap/$plugin.clap" ] && is_elf "$prefix/lib/clap/$plugin.clap" || fault "no ELF lib/clap/$plugin.clap"
    [ -x "$prefix/bin/$program" ] && is_elf "$prefix/bin/$program" || fault "no program bin/$program"
  done

  local share=$prefix/share/velmora-plugins file stem
  count=0
  for file in "$source"/examples/*.tr8; do
    stem=$(basename "$file" .tr8)
    count=$((count + 1))
    cmp -s "$file" "$share/examples/$stem.tr8" || fault "share/velmora-plugins/examples/$stem.tr8 differs or is missing"
    cmp -s "$source/docs/presets/$stem.png" "$share/presets/$stem.png" || fault "share/velmora-plugins/presets/$stem.png differs or is missing"
  done
  [ $count -eq 5 ] || fault "$count envelope files in examples/, not the five presets"

  # Nothing but the plug-ins, the two programs and the presets' files.
  while read -r file; do
    case ${file#"$prefix"/} in
      lib/lv2/Velmora.lv2/* | lib/lv2/Module.lv2/* | lib/vst3/Velmora.vst3/* | lib/vst3/Module.vst3/*) ;;
      lib/clap/Velmora.clap | lib/clap/Module.clap | bin/velmora-jack | bin/module-jack) ;;
      share/velmora-plugins/examples/*.tr8 | share/velmora-plugins/presets/*.png) ;;
      *) fault "unexpected file ${file#"$prefix"/}" ;;
    esac
  done < <(find "$prefix" -type f)

  # A run path into the build tree would load the build's libraries, or none once it is gone.
  while read -r file; do
    is_elf "$file" || continue
    if readelf -d "$file" | grep -E '\((RPATH|RUNPATH)\)' | grep -qF -e "$build" -e "$source"; then
      fault "${file#"$prefix"/} has a run path into the build or source tree: $(readelf -d "$file" | grep -E 'R(UN)?PATH')"
    fi
  done < <(find "$prefix" -type f)
}

exit_with_faults() {
  if [ $faults -ne 0 ]; then
    echo "$faults faults"
    exit 1
  fi
  echo "the installed tree is complete"
}
