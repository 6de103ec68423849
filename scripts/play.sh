#!/usr/bin/env bash
# Installs what is missing, builds VELMOR and the demo game, and plays it.
# Without a display it runs the game headless for a few seconds and writes
# screenshots.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
BUILD=build
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMOR_TESTS=OFF -DVELMOR_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
GAME="${1:-demo}"
if [ ! -e "$GAME/VELMOR.gdb" ] && [ -x "$BUILD/MakeDemo" ]; then
  "$BUILD/MakeDemo" "$GAME"
fi
mkdir -p "$GAME"
# The game folder is the folder of the program file as started: a link to
# VELMOR inside the game folder plays that game.
ln -sf "$(pwd)/$BUILD/VELMOR" "$GAME/VELMOR"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${VELMOR_DISPLAY:-}" != "headless" ]; then
  SHOTS="$(pwd)/shots"
  mkdir -p "$SHOTS"
  echo "No display found: playing headless for 10 seconds (600 frames)."
  VELMOR_DISPLAY=headless VELMOR_FRAMES=600 VELMOR_SHOTS="$SHOTS" VELMOR_SHOT_AT=60,180,300,450 \
    "$GAME/VELMOR" "" "" Window
  echo "Screenshots written:"
  ls -1 "$SHOTS"/frame-*.png
else
  exec "$GAME/VELMOR" "" "" Window
fi
