#!/usr/bin/env bash
# Installs what is missing, builds VELMOR and the demo game, and plays it.
# Without a display (none set, or one that cannot be opened) it plays the
# demo headless for 720 frames and writes screenshots into shots/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh play
BUILD=build
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMOR_TESTS=OFF -DVELMOR_BENCH=OFF >/dev/null
# Only the program (with its movie module) and the demo maker.
cmake --build "$BUILD" -j"$(nproc)" --target VELMOR MakeDemo
GAME="${1:-demo}"
if [ ! -e "$GAME/VELMOR.gdb" ] && [ -x "$BUILD/MakeDemo" ]; then
  "$BUILD/MakeDemo" "$GAME"
fi
mkdir -p "$GAME"
if [ ! -e "$GAME/VELMOR.gmt" ] && [ ! -e "$GAME/VELMOR.gdb" ]; then
  # No demo builder yet: the smallest game folder the program starts on
  # (an empty map tree, a database of defaults, no shared package needed).
  echo "No demo game builder found: making an empty game folder in $GAME."
  printf '\x0aGmxMapTree\x00\x00\x00\x00' > "$GAME/VELMOR.gmt"
  printf '\x0bGmxDataBase' > "$GAME/VELMOR.gdb"
  [ -e "$GAME/VELMOR.ini" ] || printf '[VELMOR]\r\nGameTitle=VELMOR\r\nFullPackageFlag=1\r\n' > "$GAME/VELMOR.ini"
fi
# The game folder is the folder of the program file as started: a link to
# VELMOR inside the game folder plays that game.
ln -sf "$(pwd)/$BUILD/VELMOR" "$GAME/VELMOR"
play_headless() {
  SHOTS="$(pwd)/shots"
  mkdir -p "$SHOTS"
  rm -f "$SHOTS"/frame-*.png
  echo "$1: playing headless for 12 seconds of game time (720 frames)."
  # A short scripted visit: the title's New Game, then a walk on the first map.
  KEYS="$SHOTS/keys.txt"
  printf '%s\n' "320 down Return" "323 up Return" "440 down Right" "488 up Right" \
    "500 down Down" "532 up Down" "560 down Left" "640 up Left" > "$KEYS"
  VELMOR_DISPLAY=headless VELMOR_INPUT="$KEYS" VELMOR_FRAMES=720 VELMOR_SHOTS="$SHOTS" \
    VELMOR_SHOT_AT=60,300,430,520,600 "$GAME/VELMOR" "" "" Window
  echo "Screenshots written:"
  ls -1 "$SHOTS"/frame-*.png
}
if [ "${VELMOR_DISPLAY:-}" = "headless" ]; then
  play_headless "VELMOR_DISPLAY=headless"
elif [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  play_headless "No display found"
else
  # Status 2 means a display that cannot be opened, but also a wrong
  # variable or a hook file that cannot be written. Whether a set display
  # opens is known only by trying; the program tells that case alone by its
  # hint to run headless, which is what falls back here. tee keeps its
  # stderr on the terminal too.
  err="$(mktemp)"
  trap 'rm -f "$err"' EXIT
  set +e
  { "$GAME/VELMOR" "" "" Window 2>&1 1>&3 3>&- | tee "$err" >&2 3>&-; } 3>&1
  status=${PIPESTATUS[0]}
  set -e
  if [ "$status" = 2 ] && grep -qxF "VELMOR: set VELMOR_DISPLAY=headless to run without a display." "$err"; then
    play_headless "The display could not be opened"
  else
    exit "$status"
  fi
fi
