#!/usr/bin/env bash
# Builds everything and runs every test. Usage: ./test.sh [ctest arguments]
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
PRESET=${BRENVO_TEST_PRESET:-debug}
cmake --preset "$PRESET" >/dev/null
cmake --build --preset "$PRESET"
ctest --preset "$PRESET" "$@"
