#!/usr/bin/env bash
# Installs the Debian packages the studio builds and tests with (only those
# missing), then configures and builds with every core.
#   scripts/setup.sh [build-dir]      VORNA_SANITIZE=1 for an ASan/UBSan build
# The build is optimised (-O2) without debug information, which would cost
# most of its compile and link time; the sanitizer build keeps it for its
# reports. VORNA_TARGET builds one target (and what it needs) instead of all.
# The benchmarks are left out of "all": --target vorna_bench builds them.
#   VORNA_CONFIGURE_ONLY=1 installs and configures but builds nothing.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
[ "${VORNA_SANITIZE:-0}" = 1 ] && [ -z "${1:-}" ] && build=$here/build-asan

packages=(qt6-base-dev librtaudio-dev librtmidi-dev libasound2-dev libjack-jackd2-dev
  libsndfile1-dev libmp3lame-dev libvorbis-dev libogg-dev zlib1g-dev libjpeg-dev libgtest-dev
  libgmock-dev libbenchmark-dev cmake g++ pkg-config jackd2 xvfb xauth ccache libx11-dev
  libfluidsynth-dev fluidsynth timgm6mb-soundfont
  # The synthesis toolkit and its raw waves: a peer of the physical models.
  libstk-dev stk
  # Real material for the tests: songs, General MIDI fonts and WAV files nobody here wrote.
  mma fluid-soundfont-gm opl3-soundfont alsa-utils sound-icons sox
  # Real VST 2 plug-ins (Linux builds) for the plug-in host.
  dpf-plugins-vst)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd=sudo
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -q
  $sudo_cmd apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

sanitize=OFF
[ "${VORNA_SANITIZE:-0}" = 1 ] && sanitize=ON
# ccache keys on paths relative to the checkout, so clones share their objects.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
buildtype=Release
[ "$sanitize" = ON ] && buildtype=RelWithDebInfo
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=$buildtype -DVORNA_SANITIZE=$sanitize "${launcher[@]}"
[ "${VORNA_CONFIGURE_ONLY:-0}" = 1 ] && exit 0
target=()
[ -n "${VORNA_TARGET:-}" ] && target=(--target "$VORNA_TARGET")
cmake --build "$build" -j "${VORNA_JOBS:-$(nproc)}" "${target[@]}"
