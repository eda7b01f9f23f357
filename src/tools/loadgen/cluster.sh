#!/bin/bash
# brenvo-loadgen against a cluster on this machine: one throw-away Redis and NODES realtime nodes sharing
# the stream and HTTP ports (SO_REUSEPORT), optionally killing the last node KILL_AFTER seconds in.
# Build first:
#   cmake --build --preset release --target brenvo-server brenvo-loadgen brenvo_default_words
# Usage: src/tools/loadgen/cluster.sh [CLIENTS] [KILL_AFTER] [NODES]   (default 4000 0 4)
# Ports: BRENVO_CLUSTER_PORT (HTTP; the stream takes the next one, Redis PORT+990), default 17400.
set -u
cd "$(dirname "$0")/../../.."
build=${BUILD:-build/release}
clients=${1:-4000}
kill_after=${2:-0}
count=${3:-4}
api=${BRENVO_CLUSTER_PORT:-17400}
rtc=$((api + 1))
redis_port=$((api + 990))
words=$build/assets/words/defaultDatabase.json
data=$(mktemp -d /tmp/brenvo-cluster-load-XXXXXX)
redis-server --port $redis_port --bind 127.0.0.1 --save "" --appendonly no --dir "$data" --daemonize no \
  --logfile "$data/redis.log" &
redis=$!
sleep 0.5
pids=()
for c in $(echo abcdefghijklmnopqrstuvwxyz | fold -w1 | head -n "$count"); do
  mkdir -p "$data/$c"
  echo '{"maxRtcConnections": 19000, "maxRtcConnectionsPerAddress": 5000}' > "$data/$c/server.json"
  "$build/src/server/brenvo-server" --only realtime --redis 127.0.0.1:$redis_port --node "$c" --data-dir "$data/$c" \
    --rtc-port $rtc --rtc-api-port $api --udp-port 0 --words "$words" --no-console > "$data/$c.log" 2>&1 &
  pids+=($!)
done
sleep 1.5
if [ "$kill_after" -gt 0 ]; then
  (sleep "$kill_after"; kill -9 "${pids[$((count - 1))]}"; echo "killed the last node at +${kill_after} s" >&2) &
fi
# The CPU and memory figures are those of the first node.
timeout 600 "$build/src/tools/loadgen/brenvo-loadgen" --rtc-port $rtc --rtc-api-port $api --clients "$clients" \
  --http-connections "${HTTP_CONNECTIONS:-32}" --words "$words" --server-pid "${pids[0]}" --warmup "${WARMUP:-5}" --duration "${DURATION:-15}" --table-row > "$data/run.txt" 2>&1
cat "$data/run.txt"
for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
kill $redis
wait $redis 2>/dev/null
grep -h "bind\|gone\|warning" "$data"/*.log | sort | uniq -c
echo "runs: $data" >&2
