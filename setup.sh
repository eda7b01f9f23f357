#!/usr/bin/env bash
# Installs what building and running Brenvo needs on a Debian machine, then configures the build.
# Safe to run again: it installs only what is missing.
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
  cmake ninja-build g++ pkg-config git ca-certificates
  nlohmann-json3-dev libssl-dev libcurl4-openssl-dev libboost-dev libsqlite3-dev libpq-dev postgresql
  libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev libsdl2-ttf-dev libfribidi-dev
  libfmt-dev libcli11-dev libgtest-dev libgmock-dev libbenchmark-dev
  myspell-fa fonts-noto-core curl netcat-openbsd python3 nodejs npm chromium
  mono-mcs clang clang-format prometheus libhiredis-dev redis-server
  # clang's runtime libraries (libFuzzer and its sanitizers, for the fuzz step): clang only recommends
  # them, and recommendations are not installed below.
  libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# nodejs/npm may come from outside Debian on some machines; accept any working npm.
if command -v npm >/dev/null 2>&1; then
  missing=("${missing[@]/nodejs}"); missing=("${missing[@]/npm}")
fi
clean=()
for p in "${missing[@]}"; do [ -n "$p" ] && clean+=("$p"); done
if [ ${#clean[@]} -gt 0 ]; then
  echo "setup: installing ${clean[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${clean[@]}"
fi

# npm packages (fonts, pictures, the console's chart library, the browser tests' driver) land in
# third_party/npm; the build copies what it needs.
if [ -f package.json ] && { [ ! -f third_party/npm/.installed ] || ! cmp -s package.json third_party/npm/package.json; }; then
  mkdir -p third_party/npm
  cp package.json third_party/npm/
  [ -f package-lock.json ] && cp package-lock.json third_party/npm/
  (cd third_party/npm && npm install --no-audit --no-fund --loglevel=error >/dev/null)
  touch third_party/npm/.installed
fi
