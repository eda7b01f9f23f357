#!/bin/bash
# Prints the load table: for each client count, a fresh realtime server (--only realtime, on ports from
# 15300) and brenvo-loadgen against it, then brenvo-wirefloor with as many bots (the same bytes moved by a
# stand-in that does nothing else: the least CPU this traffic costs here), one row per count. Build first:
#   cmake --build --preset release --target brenvo-server brenvo-loadgen brenvo-wirefloor brenvo_default_words
# Usage: src/tools/loadgen/table.sh [BUILD_DIR] [COUNTS...]   (default build/release 1000 5000 10000 18000)
# Settings (environment):
#   PIN=1            the server and the floor's stand-in on SERVER_CPUS, the load generators on LOAD_CPUS,
#                    as the machine class runs (PIN=0: everything roams every CPU). Needs 6 CPUs or more.
#   SERVER_CPUS=0,1  LOAD_CPUS=2-(last CPU)
#   PING_MS=5000     the streams' probe interval, the same in the server and the floor
# With perf (linux-perf), the system calls per word of the server and of the stand-in are counted over the
# measured span (raw_syscalls:sys_enter); "-" without it.
set -u
cd "$(dirname "$0")/../../.."
build=${1:-build/release}
shift || true
counts=("$@")
[ ${#counts[@]} -eq 0 ] && counts=(1000 5000 10000 18000)
words=$build/assets/words/defaultDatabase.json
data=$(mktemp -d /tmp/brenvo-load-XXXXXX)
cpus=$(nproc)
pin=${PIN:-1}
server_cpus=${SERVER_CPUS:-0,1}
load_cpus=${LOAD_CPUS:-2-$((cpus - 1))}
ping_ms=${PING_MS:-5000}
duration=20
if [ "$pin" = 1 ] && [ "$cpus" -lt 6 ]; then
  echo "only $cpus CPUs: not pinned (the ratio to the floor is the figure to compare)" >&2
  pin=0
fi
server_run=() load_run=()
if [ "$pin" = 1 ]; then
  server_run=(taskset -c "$server_cpus")
  load_run=(taskset -c "$load_cpus")
  echo "server and stand-in on CPUs $server_cpus, load on $load_cpus; probe every $ping_ms ms" >&2
fi
have_perf=0
perf stat -e raw_syscalls:sys_enter -- true > /dev/null 2>&1 && have_perf=1

# Waits for "measuring" in FILE, then counts PID's system calls for the measured span into OUT.
count_syscalls() {
  local file=$1 pid=$2 out=$3
  for _ in $(seq 1 1200); do grep -q '^measuring' "$file" 2>/dev/null && break; sleep 0.1; done
  perf stat -x, -e raw_syscalls:sys_enter -p "$pid" -o "$out" -- sleep "$duration" > /dev/null 2>&1
}
# System calls per word: COUNT_FILE WORDS_PER_SECOND.
per_word() {
  local n
  n=$(cut -d, -f1 "$1" 2>/dev/null | grep -E '^[0-9]+$' | head -1)
  if [ -n "$n" ] && [ -n "$2" ]; then awk -v n="$n" -v w="$2" -v d="$duration" 'BEGIN { printf "%.2f", n / (w * d) }'
  else echo "-"; fi
}

echo "| clients | duels finished | words/s | p50 ms | p99 ms | max ms | errors | server CPU per 2,500 words/s | memory per connection | server syscalls per word | floor CPU per 2,500 words/s | floor syscalls per word | server / floor |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|"
for n in "${counts[@]}"; do
  rm -rf "$data/db"
  mkdir -p "$data/db"
  # The default stream cap is 60 % of the descriptor limit and 256 per address: room for every bot here.
  echo '{"maxRtcConnections": 19000, "maxRtcConnectionsPerAddress": 5000}' > "$data/db/server.json"
  # The probe interval is a third of the keep-alive.
  "${server_run[@]}" "$build/src/server/brenvo-server" --only realtime --data-dir "$data/db" --rtc-port 15301 \
    --rtc-api-port 15300 --udp-port 15302 --words "$words" --keep-alive-ms $((3 * ping_ms)) --no-console \
    > "$data/server.log" 2>&1 &
  server=$!
  sleep 1
  : > "$data/run-$n.txt"
  [ "$have_perf" = 1 ] && count_syscalls "$data/run-$n.txt" "$server" "$data/syscalls-$n.txt" &
  counter=$!
  "${load_run[@]}" "$build/src/tools/loadgen/brenvo-loadgen" --rtc-port 15301 --rtc-api-port 15300 --clients "$n" \
    --words "$words" --server-pid "$server" --warmup 10 --duration "$duration" --table-row > "$data/run-$n.txt" 2>&1
  wait "$counter" 2>/dev/null
  row=$(grep '^|' "$data/run-$n.txt") || { echo "| $n | run failed: see $data/run-$n.txt |"; cat "$data/run-$n.txt" >&2; }
  kill "$server"; wait "$server" 2>/dev/null
  sleep 2
  [ -z "$row" ] && continue
  rate=$(echo "$row" | awk -F'|' '{ gsub(/ /, "", $4); print $4 }')
  server_calls=$(per_word "$data/syscalls-$n.txt" "$rate")

  : > "$data/floor-$n.txt"
  "${load_run[@]}" "$build/src/tools/loadgen/brenvo-wirefloor" --clients "$n" --warmup 10 --duration "$duration" \
    --ping-ms "$ping_ms" > "$data/floor-$n.txt" 2>&1 &
  floor_run=$!
  for _ in $(seq 1 100); do grep -q '^stand-in pid' "$data/floor-$n.txt" && break; sleep 0.05; done
  stand_in=$(sed -n 's/^stand-in pid \([0-9]*\)/\1/p' "$data/floor-$n.txt")
  if [ -n "$stand_in" ]; then
    # Its I/O threads start after the fork: set twice so that every one of them is moved.
    [ "$pin" = 1 ] && { taskset -a -p -c "$server_cpus" "$stand_in" > /dev/null; sleep 0.5;
                        taskset -a -p -c "$server_cpus" "$stand_in" > /dev/null; }
    [ "$have_perf" = 1 ] && count_syscalls "$data/floor-$n.txt" "$stand_in" "$data/floor-syscalls-$n.txt" &
    counter=$!
  fi
  wait "$floor_run"
  wait "$counter" 2>/dev/null
  floor=$(sed -n 's/.*per 2,500 words\/s \([0-9.]*\)%.*/\1/p' "$data/floor-$n.txt")
  floor_rate=$(sed -n 's/.*words\/s \([0-9.]*\),.*/\1/p' "$data/floor-$n.txt")
  floor_calls=$(per_word "$data/floor-syscalls-$n.txt" "$floor_rate")
  cpu=$(echo "$row" | awk -F'|' '{ gsub(/[ %]/, "", $9); print $9 }')
  if [ -n "$floor" ]; then
    echo "$row $server_calls | $floor% | $floor_calls | $(awk -v s="$cpu" -v f="$floor" 'BEGIN { printf "%.2f", s / f }') |"
  else
    echo "$row $server_calls | floor run failed: see $data/floor-$n.txt | | |"
  fi
done
echo "runs: $data" >&2
