#!/usr/bin/env bash
# Builds everything and runs every test: the formatting check, the whole suite in the sanitizer build
# (debug: AddressSanitizer and UndefinedBehaviorSanitizer) and in the release build, the threaded
# suites under ThreadSanitizer (tsan), a few seconds of each fuzz target (fuzz), and the suites that host
# our servers once more in the release build with every test server on PostgreSQL (postgres: a throw-away
# cluster in a temporary folder, removed on exit). Warnings are errors.
#
#   ./test.sh                      everything, as CI runs it
#   ./test.sh debug                one preset (or several: ./test.sh release tsan; "format" is the check,
#                                  "fuzz" the fuzz smoke run, "postgres" the PostgreSQL pass)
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
  read -r -a presets <<< "${BRENVO_TEST_PRESETS:-format debug release tsan fuzz postgres}"
fi

# The PostgreSQL pass: a cluster of its own in a temporary folder, reached only through a unix socket
# there, trusting local connections. initdb refuses to run as root, so as root the cluster belongs to
# the "postgres" user that Debian's package creates. The trap stops it and removes the folder however
# the run ends.
pg_dir=""
pg_run=()
stop_postgres() {
  if [ -n "$pg_dir" ]; then
    "${pg_run[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -m immediate stop >/dev/null 2>&1 || true
    rm -rf "$pg_dir"
    pg_dir=""
  fi
}
trap stop_postgres EXIT
start_postgres() {
  pg_bin=""
  for d in /usr/lib/postgresql/*/bin; do
    [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ] && pg_bin="$d"
  done
  if [ -z "$pg_bin" ]; then
    echo "test.sh: PostgreSQL's server programs (initdb, pg_ctl in /usr/lib/postgresql/VERSION/bin) are" \
         "missing; ./setup.sh installs them (package postgresql). The PostgreSQL pass cannot run." >&2
    exit 1
  fi
  pg_dir=$(mktemp -d "${TMPDIR:-/tmp}/brenvo-pg.XXXXXX")
  if [ "$(id -u)" -eq 0 ]; then
    chown postgres: "$pg_dir"
    pg_run=(runuser -u postgres --)
  fi
  "${pg_run[@]}" "$pg_bin/initdb" -D "$pg_dir/data" -U brenvo --auth=trust --locale=C -E UTF8 \
    >"$pg_dir/initdb.log" 2>&1 || { cat "$pg_dir/initdb.log" >&2; exit 1; }
  # A test cluster: durability off, enough connections for parallel suites (two per test server).
  "${pg_run[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/server.log" -w \
    -o "-c listen_addresses='' -k $pg_dir -c max_connections=400 -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
    start >/dev/null || { cat "$pg_dir/server.log" >&2; exit 1; }
  "$pg_bin/psql" -q -h "$pg_dir" -U brenvo -d postgres -v ON_ERROR_STOP=1 \
    -c "CREATE DATABASE brenvo_test" >/dev/null
  "$pg_bin/psql" -q -h "$pg_dir" -U brenvo -d brenvo_test -v ON_ERROR_STOP=1 \
    -c "CREATE EXTENSION citext SCHEMA public" >/dev/null
  export BRENVO_TEST_POSTGRES="host=$pg_dir user=brenvo dbname=brenvo_test"
}

for preset in "${presets[@]}"; do
  start=$SECONDS
  if [ "$preset" = format ]; then
    echo "== format: clang-format over src, tests, bench and fuzz"
    scripts/check-format.sh
    continue
  fi
  if [ "$preset" = postgres ]; then
    echo "== postgres: the suites with test servers again, release build, on a throw-away PostgreSQL"
    cmake --preset release -DBRENVO_WERROR=ON >/dev/null
    cmake --build --preset release
    start_postgres
    ctest --preset release -L server "${ctest_args[@]}"
    stop_postgres
    unset BRENVO_TEST_POSTGRES
    echo "== postgres: $((SECONDS - start)) s"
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
