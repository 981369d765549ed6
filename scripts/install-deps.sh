#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Does nothing when they are all present.
set -euo pipefail

native=(build-essential cmake ninja-build pkg-config
        googletest libgtest-dev libgmock-dev libbenchmark-dev
        libsndfile1-dev libcli11-dev nlohmann-json3-dev
        libpng-dev libsdl2-dev libfreetype-dev libfontconfig-dev fonts-liberation libstb-dev
        g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
        # The main job's pictures: gnuplot is long kept, draws PNG through cairo without a
        # display, and reads the tool's text output as it is; the -nox build pulls in no
        # GUI toolkit.
        gnuplot-nox
        # The manual page of modhost, made from its own --help.
        help2man
        # cpack's Debian package: dpkg-shlibdeps computes its dependencies from the
        # binaries, which it finds with file.
        dpkg-dev file
        # The figures page: sox is the yardstick of a whole render, GNU time reads its peak memory.
        sox time
        clang-14 libclang-rt-14-dev valgrind
        # The DAW formats: DPF's sources, the LV2 headers, DGL's Cairo and X11 for the UI,
        # ALSA and RtAudio/RtMidi for the JACK programs' fallback.
        dpf-source lv2-dev libcairo2-dev libx11-dev libxcursor-dev libxext-dev libxrandr-dev
        libasound2-dev librtaudio-dev librtmidi-dev)
# The real hosts the DAW formats are tested in, and what their tests use: lv2_validate
# runs sord_validate (sordi), lilv's tools and library, lv2file, jalv on a JACK server
# of the test's own, Ardour's headless session tools, X11 window tools.
hosts=(sordi lilv-utils liblilv-dev lv2file jalv jackd2 libjack-jackd2-dev ardour imagemagick x11-utils)
# Wine, and an X server with a keystroke tool for the test that types into Windows'
# own file dialogs.
wine=(wine wine32:i386 xvfb xdotool)

missing=()
for p in "${native[@]}" "${hosts[@]}" "${wine[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
