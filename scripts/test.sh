#!/usr/bin/env bash
# Every test: installs what is missing, then builds and runs the native tests (with the
# validator over both plug-ins, natively and under valgrind), the sanitizer build's
# tests, short runs of the fuzz targets (clang, libFuzzer) and the 32-bit Windows tests
# under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
for preset in native-release native-sanitize native-fuzz windows-i686; do
  echo "=== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
