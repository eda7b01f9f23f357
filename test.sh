#!/usr/bin/env bash
# Builds everything and runs every test: the formatting check, the whole suite in the sanitizer build
# (debug: AddressSanitizer and UndefinedBehaviorSanitizer) and in the release build, and the threaded
# suites under ThreadSanitizer (tsan). Warnings are errors.
#
#   ./test.sh                      everything, as CI runs it
#   ./test.sh debug                one preset (or several: ./test.sh release tsan; "format" is the check)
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
  read -r -a presets <<< "${BRENVO_TEST_PRESETS:-format debug release tsan}"
fi

for preset in "${presets[@]}"; do
  start=$SECONDS
  if [ "$preset" = format ]; then
    echo "== format: clang-format over src, tests, bench and fuzz"
    scripts/check-format.sh
    continue
  fi
  echo "== $preset: configure, build, test"
  cmake --preset "$preset" -DBRENVO_WERROR=ON >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset" "${ctest_args[@]}"
  echo "== $preset: $((SECONDS - start)) s"
done
