#!/usr/bin/env bash
# Runs a preset's test suite several times in a row, optionally pinned to some cores, and stops at the
# first run that fails. One line per run: passed or failed (which tests), how long it took, and its
# slowest tests. Each run's ctest output and a table of every test's time (name, seconds, result) stay in
# build/<preset>/repeat-suite/, so that tests whose time varies from run to run can be compared.
#
#   scripts/repeat-suite.sh [-p PRESET] [-n RUNS] [-c CORES] [-j JOBS] [-- CTEST ARGUMENTS]
#
#   -p  the ctest preset (debug); build it first
#   -n  how many runs (5)
#   -c  a core list for taskset, e.g. 0,1 (no pinning when not given)
#   -j  tests run at once (4)
#
# Example: scripts/repeat-suite.sh -p debug -n 5 -c 0,1 -- -R 'Cluster|NoServer'
set -uo pipefail
cd "$(dirname "$0")/.."

preset=debug runs=5 cores= jobs=4
while getopts "p:n:c:j:h" option; do
  case $option in
    p) preset=$OPTARG ;;
    n) runs=$OPTARG ;;
    c) cores=$OPTARG ;;
    j) jobs=$OPTARG ;;
    *) sed -n '2,14s/^# \{0,1\}//p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ "${1:-}" = -- ] && shift

if [ ! -d "build/$preset" ]; then
  echo "repeat-suite: build/$preset does not exist: cmake --preset $preset && cmake --build --preset $preset" >&2
  exit 2
fi
pin=()
if [ -n "$cores" ]; then
  command -v taskset > /dev/null || { echo "repeat-suite: taskset is not installed" >&2; exit 2; }
  pin=(taskset -c "$cores")
fi
out="build/$preset/repeat-suite"
mkdir -p "$out"
rm -f "$out"/run-*.log "$out"/times-*.tsv

echo "repeat-suite: $runs runs of the $preset suite, -j$jobs${cores:+, on cores $cores}; logs in $out"
for ((run = 1; run <= runs; ++run)); do
  log="$out/run-$run.log" times="$out/times-$run.tsv"
  started=$SECONDS
  "${pin[@]}" ctest --preset "$preset" -j "$jobs" --output-on-failure "$@" > "$log" 2>&1
  status=$?
  took=$((SECONDS - started))
  # "  12/598 Test #373: Cluster.ANode... .......   Passed    3.21 sec" (a parameterised test's name is
  # followed by "  # GetParam() = ...")
  sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .*\.\.\.+ *([^ .].*[^ ]) +([0-9.]+) sec$/\1\t\3\t\2/p' \
    "$log" > "$times"
  slowest=$(sort -t$'\t' -k2,2 -rn "$times" | head -3 | awk -F'\t' '{printf "%s%s %.0f s", sep, $1, $2; sep=", "}')
  summary=$(grep -E '^[0-9]+% tests passed' "$log" | tail -1)
  if [ $status -eq 0 ]; then
    echo "run $run/$runs: passed in $took s (${summary:-no tests}); slowest: $slowest"
  else
    failed=$(awk '/The following tests FAILED:/ { f = 1; next } f && /^[[:space:]]*[0-9]+ - / { print $3 }' \
      "$log" | paste -sd' ' -)
    echo "run $run/$runs: FAILED in $took s (${summary:-ctest exit $status}): ${failed:-see the log}; log: $log"
    exit 1
  fi
done
echo "repeat-suite: all $runs runs passed"
