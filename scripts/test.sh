#!/usr/bin/env bash
# Installs what is missing, builds everything under AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
BUILD=build-asan
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOR_SANITIZE=ON >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
# An undefined behaviour ends whatever runs into it, from here on: the fuzz
# run (whose build stops at every report too) as well as the tests.
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# A short fuzz run of every loader harness (fuzz/*.cpp), built with clang in
# its own tree.  Skipped when clang with libFuzzer is not installed.
if command -v clang++-14 >/dev/null && command -v clang-14 >/dev/null; then
  FUZZ_BUILD=build-fuzz
  cmake -S . -B "$FUZZ_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOR_FUZZ=ON \
    -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14 >/dev/null
  cmake --build "$FUZZ_BUILD" -j"$(nproc)"
  # The seeds made from the demo as it is now, by the sanitizer build's tools:
  # the committed corpus holds only the finds.
  seeds=$(mktemp -d)
  trap 'rm -rf "$seeds"' EXIT
  "$BUILD/MakeDemo" "$seeds/demo" >/dev/null
  "$BUILD/MakeFuzzSeeds" "$seeds/demo" "$seeds/corpus"
  for src in fuzz/*.cpp; do
    [ -e "$src" ] || continue
    name=$(basename "$src" .cpp)
    corpus=$(mktemp -d)
    # The demo's seeds and the finds in fuzz/corpus/<harness> start the run;
    # new finds go to the temporary copy, never into the repository.
    for from in "$seeds/corpus/$name" "fuzz/corpus/$name"; do
      if [ -d "$from" ]; then cp -R "$from/." "$corpus/"; fi
    done
    echo "fuzzing $name for ${VELMOR_FUZZ_SECONDS:-5} s"
    # Long enough for the largest seed (the demo's database) whole.
    "$FUZZ_BUILD/$name" -max_total_time="${VELMOR_FUZZ_SECONDS:-5}" -max_len=16384 -rss_limit_mb=2048 \
      -print_final_stats=0 "$corpus" 2>"$corpus.log" || { tail -50 "$corpus.log"; rm -rf "$corpus" "$corpus.log"; exit 1; }
    rm -rf "$corpus" "$corpus.log"
  done
else
  echo "clang-14 not found: fuzz run skipped"
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS="suppressions=$(pwd)/scripts/lsan.supp:print_suppressions=0"
# The tests last, so that their summary closes the output.
ctest --test-dir "$BUILD" -j"$(nproc)" --output-on-failure --timeout 300

