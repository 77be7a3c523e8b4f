#!/usr/bin/env bash
# Builds the frontend's desktop bundle, then every C++ program (host embeds the bundle).
#   scripts/build.sh [build-dir] [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
shift || true
jobs=${N6_JOBS:-$(nproc)}

if [ "${N6_SKIP_FRONTEND_BUILD:-0}" != 1 ]; then
  (cd frontend && npm run --silent build:desktop)
fi
cmake -S . -B "$build_dir" "$@" >/dev/null
cmake --build "$build_dir" -j "$jobs"
