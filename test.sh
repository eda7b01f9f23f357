#!/usr/bin/env bash
# Builds everything and runs every test: the formatting check, the whole suite in the sanitizer build
# (debug: AddressSanitizer and UndefinedBehaviorSanitizer) and in the release build, the threaded
# suites under ThreadSanitizer (tsan), and a few seconds of each fuzz target (fuzz). Warnings are errors.
#
#   ./test.sh                      everything, as CI runs it
#   ./test.sh debug                one preset (or several: ./test.sh release tsan; "format" is the check,
#                                  "fuzz" the fuzz smoke run)
#   ./test.sh debug -- -R Duel     ctest arguments after --
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh

presets=()
ctest_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --) shift; ctest_args=("$@"); break ;;
    *) presets+=("$1"); shift ;;
  esac
done
if [ ${#presets[@]} -eq 0 ]; then
  read -r -a presets <<< "${BRENVO_TEST_PRESETS:-format debug release tsan fuzz}"
fi

for preset in "${presets[@]}"; do
  start=$SECONDS
  if [ "$preset" = format ]; then
    echo "== format: clang-format over src, tests, bench and fuzz"
    scripts/check-format.sh
    continue
  fi
  if [ "$preset" = fuzz ]; then
    echo "== fuzz: each target for a few seconds (clang, libFuzzer)"
    fuzz/run.sh --smoke
    echo "== fuzz: $((SECONDS - start)) s"
    continue
  fi
  # ThreadSanitizer cannot map its shadow memory beside a fully randomised address space; the build
  # runs the test binaries too (test discovery).
  run=()
  if [ "$preset" = tsan ] && setarch "$(uname -m)" -R true 2>/dev/null; then
    run=(setarch "$(uname -m)" -R)
  fi
  echo "== $preset: configure, build, test"
  cmake --preset "$preset" -DBRENVO_WERROR=ON >/dev/null
  "${run[@]}" cmake --build --preset "$preset"
  "${run[@]}" ctest --preset "$preset" "${ctest_args[@]}"
  echo "== $preset: $((SECONDS - start)) s"
done
