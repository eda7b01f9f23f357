#!/usr/bin/env bash
# Builds and starts Brenvo: the local server in the background and the game against it.
# Usage: ./run.sh [--second] [client arguments]
#   --second   also opens a second game with its own data folder, so two players can meet.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
PRESET=${BRENVO_RUN_PRESET:-debug}
cmake --preset "$PRESET" >/dev/null
cmake --build --preset "$PRESET"
BIN=build/$PRESET

second=0
args=()
for a in "$@"; do
  if [ "$a" = "--second" ]; then second=1; else args+=("$a"); fi
done

DATA=${BRENVO_RUN_DIR:-$PWD/.brenvo-run}
mkdir -p "$DATA"
SERVER_LOG="$DATA/server.log"
"$BIN/src/server/brenvo-server" --data-dir "$DATA/server" >"$SERVER_LOG" 2>&1 &
SERVER_PID=$!
cleanup() {
  kill "$SERVER_PID" 2>/dev/null || true
  wait "$SERVER_PID" 2>/dev/null || true
}
trap cleanup EXIT INT TERM
for _ in $(seq 1 100); do
  grep -q '^web ' "$SERVER_LOG" 2>/dev/null && break
  if ! kill -0 "$SERVER_PID" 2>/dev/null; then
    echo "run.sh: the server did not start; see $SERVER_LOG" >&2
    exit 1
  fi
  sleep 0.1
done

CLIENT=$BIN/src/app/brenvo
if [ -x "$CLIENT" ]; then
  if [ "$second" = 1 ]; then
    "$CLIENT" --data-dir "$DATA/player2" "${args[@]}" &
  fi
  "$CLIENT" --data-dir "$DATA/player1" "${args[@]}"
elif [ -x "$BIN/src/tools/duel/brenvo-duel" ]; then
  echo "run.sh: the window is not built yet; starting the terminal duel against the computer instead."
  "$BIN/src/tools/duel/brenvo-duel" --data-dir "$DATA/player1" "${args[@]}"
else
  echo "run.sh: the game client is not built yet; the server runs (see $SERVER_LOG). Press Ctrl-C to stop."
  wait "$SERVER_PID"
fi
