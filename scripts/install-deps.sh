#!/usr/bin/env bash
# Installs the Debian packages VELMOR needs.
#   install-deps.sh play   what building and playing the game needs
#   install-deps.sh        that and what the tests, benchmarks and fuzzing need
set -euo pipefail
PACKAGES=(
  build-essential cmake ninja-build pkg-config
  zlib1g-dev libdeflate-dev libsdl2-dev
  libfluidsynth-dev fluid-soundfont-gm
  libmpg123-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  libfreetype-dev xfonts-efont-unicode
)
if [ "${1:-all}" != play ]; then
  PACKAGES+=(
    git
    libgtest-dev libgmock-dev libbenchmark-dev libpng-dev
    clang libclang-rt-14-dev
    lame sox ffmpeg
  )
fi
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
