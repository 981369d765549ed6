#!/usr/bin/env bash
# `cmake --install` of the DAW component into a prefix of the test's own: each plug-in's
# LV2 bundle with its manifest and every file the manifest names, its VST3 bundle, its
# CLAP file and its JACK program, the presets' envelope files and pictures as committed,
# no run path into the build or source tree, and nothing of the other components.
#   install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

if ! cmake --install "$build" --component daw --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAULT: cmake --install failed"
  exit 1
fi

. "$(dirname "$0")/tree_checks.sh"
check_tree "$prefix" "$build" "$source"
exit_with_faults
