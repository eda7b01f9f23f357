#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer and runs each for a while.
# Usage: fuzz/run.sh [seconds-per-target]     (default 30)
#        fuzz/run.sh --smoke                  a few seconds per target, for CI
# Exits non-zero when a target finds a crash; its input is left in build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-30}
[ "$secs" = "--smoke" ] && secs=5
# The sanitizer flags come from the top CMakeLists.txt, with -fno-sanitize=function after them.
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRENVO_FUZZ=ON \
  -DBRENVO_BUILD_TESTS=OFF -DBRENVO_BUILD_BENCH=OFF >/dev/null
cmake --build build/fuzz --target fuzz_all -j"${BRENVO_FUZZ_JOBS:-4}"
mkdir -p build/fuzz/findings
status=0
for t in build/fuzz/fuzz/*/fuzz_*; do
  [ -x "$t" ] || continue
  echo "== $t"
  # A target's dictionary, when it has one: fuzz/<folder>/<name without fuzz_>.dict.
  dict=(fuzz/*/"$(basename "$t" | sed 's/^fuzz_//')".dict)
  flags=()
  [ -f "${dict[0]}" ] && flags+=(-dict="${dict[0]}")
  if ! "$t" "${flags[@]}" -max_total_time="$secs" -rss_limit_mb=2048 -artifact_prefix=build/fuzz/findings/"$(basename "$t")"- \
      >build/fuzz/findings/"$(basename "$t")".log 2>&1; then
    status=1
    echo "   FINDING: see build/fuzz/findings/$(basename "$t").log"
  fi
  tail -n 2 build/fuzz/findings/"$(basename "$t")".log
done
exit $status
