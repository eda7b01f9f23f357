#!/bin/bash
# Prints the load table: for each client count, a fresh realtime server (--only realtime, on ports from
# 15300) and brenvo-loadgen against it, then brenvo-wirefloor with as many bots (the same bytes moved by a
# stand-in that does nothing else: the least CPU this traffic costs here), one row per count. Build first:
#   cmake --build --preset release --target brenvo-server brenvo-loadgen brenvo-wirefloor brenvo_default_words
# Usage: src/tools/loadgen/table.sh [BUILD_DIR] [COUNTS...]   (default build/release 1000 5000 10000 18000)
set -u
cd "$(dirname "$0")/../../.."
build=${1:-build/release}
shift || true
counts=("$@")
[ ${#counts[@]} -eq 0 ] && counts=(1000 5000 10000 18000)
words=$build/assets/words/defaultDatabase.json
data=$(mktemp -d /tmp/brenvo-load-XXXXXX)
echo "| clients | duels finished | words/s | p50 ms | p99 ms | max ms | errors | server CPU per 2,500 words/s | memory per connection | floor CPU per 2,500 words/s | server / floor |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
for n in "${counts[@]}"; do
  rm -rf "$data/db"
  mkdir -p "$data/db"
  # The default stream cap is 60 % of the descriptor limit and 256 per address: room for every bot here.
  echo '{"maxRtcConnections": 19000, "maxRtcConnectionsPerAddress": 5000}' > "$data/db/server.json"
  "$build/src/server/brenvo-server" --only realtime --data-dir "$data/db" --rtc-port 15301 --rtc-api-port 15300 \
    --udp-port 15302 --words "$words" --no-console > "$data/server.log" 2>&1 &
  server=$!
  sleep 1
  "$build/src/tools/loadgen/brenvo-loadgen" --rtc-port 15301 --rtc-api-port 15300 --clients "$n" --words "$words" \
    --server-pid "$server" --warmup 10 --duration 20 --table-row > "$data/run-$n.txt" 2>&1
  row=$(grep '^|' "$data/run-$n.txt") || { echo "| $n | run failed: see $data/run-$n.txt |"; cat "$data/run-$n.txt" >&2; }
  kill "$server"; wait "$server" 2>/dev/null
  sleep 2
  [ -z "$row" ] && continue
  "$build/src/tools/loadgen/brenvo-wirefloor" --clients "$n" --warmup 10 --duration 20 > "$data/floor-$n.txt" 2>&1
  floor=$(sed -n 's/.*per 2,500 words\/s \([0-9.]*\)%.*/\1/p' "$data/floor-$n.txt")
  cpu=$(echo "$row" | awk -F'|' '{ gsub(/[ %]/, "", $9); print $9 }')
  if [ -n "$floor" ]; then
    echo "$row $floor% | $(awk -v s="$cpu" -v f="$floor" 'BEGIN { printf "%.2f", s / f }') |"
  else
    echo "$row floor run failed: see $data/floor-$n.txt | |"
  fi
done
echo "runs: $data" >&2
