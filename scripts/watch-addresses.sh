#!/usr/bin/env bash
# Runs a command (by default the debug test suite) while strace notes every bind, connect, sendto and
# sendmsg of it and its children, then lists each IP address one of them named that is not loopback
# (127.0.0.0/8, ::1, ::ffff:127.x). Unix and netlink sockets are not IP and are left out. Exits 1 when
# such an address was seen, else with the command's status. Leak checks are off while it watches.
#
#   scripts/watch-addresses.sh                                  ctest --preset debug -j4
#   scripts/watch-addresses.sh -- ctest --preset debug -R Ops   any command after --
#   BRENVO_WATCH_LOG=/tmp/trace.txt scripts/watch-addresses.sh  keep the raw trace there
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--" ]; then shift; fi
if [ $# -eq 0 ]; then set -- ctest --preset debug -j4; fi
command -v strace >/dev/null || { echo "watch-addresses: strace is not installed (apt-get install strace)" >&2; exit 2; }

log="${BRENVO_WATCH_LOG:-}"
own_log=""
if [ -z "$log" ]; then
  log=$(mktemp "${TMPDIR:-/tmp}/brenvo-watch.XXXXXX")
  own_log="$log"
fi
cleanup() { if [ -n "$own_log" ]; then rm -f "$own_log"; fi; }
trap cleanup EXIT

# LeakSanitizer cannot run under ptrace and would fail every sanitizer test at its exit.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
# --seccomp-bpf stops the traced processes only at the four calls, so the run keeps close to its pace;
# -s 0 leaves the data out, only the addresses matter.
status=0
strace -f --seccomp-bpf -qq -s 0 -e trace=bind,connect,sendto,sendmsg -e signal=none -o "$log" "$@" || status=$?

# Each IPv4 address appears as inet_addr("A") and each IPv6 one as inet_pton(AF_INET6, "A", ...).
report=$(grep -oE '^[0-9]+ +(bind|connect|sendto|sendmsg)\(.*(inet_addr\("[^"]*"\)|inet_pton\(AF_INET6, "[^"]*")' "$log" |
  sed -E 's/^([0-9]+) +([a-z]+)\(.*(inet_addr\("([^"]*)"\)|inet_pton\(AF_INET6, "([^"]*)").*/\2 \4\5/' |
  grep -vE ' (127\.[0-9.]+|::1|::ffff:127\.[0-9.]+)$' | sort | uniq -c || true)

calls=$(grep -cE '^[0-9]+ +(bind|connect|sendto|sendmsg)\(' "$log" || true)
echo "watch-addresses: ${calls} socket calls watched; the command exited with ${status}"
if [ -n "$report" ]; then
  echo "watch-addresses: addresses other than loopback (count, call, address):"
  echo "$report"
  exit 1
fi
echo "watch-addresses: every IP address was loopback"
exit "$status"
