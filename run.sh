#!/usr/bin/env bash
# Builds and starts Brenvo: the local server in the background and the game against it.
# Usage: ./run.sh [--second] [client arguments]
#   --second   also opens a second game with its own data folder, so two players can meet.
set -euo pipefail
cd "$(dirname "$0")"

second=0
headless=0
args=()
for a in "$@"; do
  case "$a" in
    --second) second=1 ;;
    --screenshot|--screenshot=*) headless=1; args+=("$a") ;;
    *) args+=("$a") ;;
  esac
done
# The game is a window; without a display it would run where nobody sees it. (The client's
# --screenshot mode draws without one.)
if [ "$headless" = 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display (DISPLAY and WAYLAND_DISPLAY are unset); run it from a desktop session." >&2
  exit 1
fi

./setup.sh
# The game plays in the optimised build; the sanitizer build (BRENVO_RUN_PRESET=debug) is for tests.
PRESET=${BRENVO_RUN_PRESET:-release}
BIN=build/$PRESET
if [ ! -x "$BIN/src/app/brenvo" ]; then
  echo "run.sh: building the $PRESET build for the first time; this takes a few minutes."
fi
cmake --preset "$PRESET" >/dev/null
# Only what the game needs: the server and the client, which brings the word list, the sounds, the
# fonts and pictures with it; the tests, benchmarks and other tools are left to ./test.sh. Where the
# window cannot be built (no SDL), the terminal duel stands in for it.
TARGETS=(brenvo-server)
if ninja -C "$BIN" -t query brenvo >/dev/null 2>&1; then TARGETS+=(brenvo); else TARGETS+=(brenvo-duel); fi
# Ninja shows one status line on a terminal; with output to a file or pipe it prints every step, so a
# first build is never silent.
NINJA_STATUS=${NINJA_STATUS:-"[%f/%t %p] "} cmake --build --preset "$PRESET" --target "${TARGETS[@]}"

DATA=${BRENVO_RUN_DIR:-$PWD/.brenvo-run}
mkdir -p "$DATA"
SERVER_LOG="$DATA/server.log"
# Free ports, so a second run or another program on the default ports does not get in the way; the
# server prints where each service listens and the game is pointed there.
"$BIN/src/server/brenvo-server" --data-dir "$DATA/server" --web-port 0 --rtc-port 0 --rtc-api-port 0 \
  --udp-port 0 --console-port 0 >"$SERVER_LOG" 2>&1 &
SERVER_PID=$!
CLIENT_PIDS=()
cleanup() {
  for pid in "${CLIENT_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  kill "$SERVER_PID" 2>/dev/null || true
  wait "$SERVER_PID" 2>/dev/null || true
}
trap cleanup EXIT INT TERM
for _ in $(seq 1 100); do
  grep -q '^web ' "$SERVER_LOG" 2>/dev/null && grep -q '^rtc-tcp ' "$SERVER_LOG" && grep -q '^rtc-http ' "$SERVER_LOG" && break
  if ! kill -0 "$SERVER_PID" 2>/dev/null; then
    echo "run.sh: the server did not start; see $SERVER_LOG" >&2
    exit 1
  fi
  sleep 0.1
done

WEB_URL=$(sed -n 's/^web //p' "$SERVER_LOG" | head -n 1)
RTC_TCP=$(sed -n 's/^rtc-tcp //p' "$SERVER_LOG" | head -n 1)
RTC_HTTP=$(sed -n 's/^rtc-http //p' "$SERVER_LOG" | head -n 1)
for _ in $(seq 1 20); do grep -q '^console ' "$SERVER_LOG" && break; sleep 0.1; done
CONSOLE_URL=$(sed -n 's/^console //p' "$SERVER_LOG" | head -n 1)
[ -n "$CONSOLE_URL" ] && echo "run.sh: the operator console is at $CONSOLE_URL/console/ (add an account with:" \
  "$BIN/src/server/brenvo-server console-user add NAME --role admin --data-dir $DATA/server)"
SERVER_ARGS=(--api-url "$WEB_URL" --rtc-host "${RTC_TCP%:*}" --rtc-port "${RTC_TCP##*:}" --rtc-api-port "${RTC_HTTP##*:}")

CLIENT=$BIN/src/app/brenvo
# In the sanitizer build, the graphics driver's own allocations would be reported as leaks at every exit.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
if [ -x "$CLIENT" ]; then
  FIRST_ARGS=()
  if [ "$second" = 1 ] && [ "$headless" = 0 ]; then
    # The two windows stand side by side rather than one over the other.
    FIRST_ARGS=(--window-slot 0)
    "$CLIENT" --data-dir "$DATA/player2" "${SERVER_ARGS[@]}" --window-slot 1 "${args[@]}" &
    CLIENT_PIDS+=($!)
  elif [ "$second" = 1 ]; then
    "$CLIENT" --data-dir "$DATA/player2" "${SERVER_ARGS[@]}" "${args[@]}" &
    CLIENT_PIDS+=($!)
  fi
  # In the background and waited for, so a signal to this script reaches the trap at once; the game
  # ends cleanly on SIGTERM.
  "$CLIENT" --data-dir "$DATA/player1" "${SERVER_ARGS[@]}" "${FIRST_ARGS[@]}" "${args[@]}" &
  CLIENT_PIDS+=($!)
  wait "${CLIENT_PIDS[-1]}" || true
elif [ -x "$BIN/src/tools/duel/brenvo-duel" ]; then
  echo "run.sh: the window is not built yet; starting the terminal duel against the computer instead."
  "$BIN/src/tools/duel/brenvo-duel" --data-dir "$DATA/player1" "${args[@]}"
else
  echo "run.sh: the game client is not built yet; the server runs (see $SERVER_LOG). Press Ctrl-C to stop."
  wait "$SERVER_PID"
fi
