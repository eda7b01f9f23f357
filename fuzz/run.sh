#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer and runs each for a while.
# Usage: fuzz/run.sh [seconds-per-target]
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-30}
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRENVO_FUZZ=ON \
  -DBRENVO_BUILD_TESTS=OFF -DBRENVO_BUILD_BENCH=OFF >/dev/null
cmake --build build/fuzz --target fuzz_all
for t in build/fuzz/fuzz/*/fuzz_*; do
  [ -x "$t" ] || continue
  echo "== $t"
  "$t" -max_total_time="$secs" -rss_limit_mb=2048 2>&1 | tail -n 3
done
