#!/usr/bin/env bash
# Builds the frontend's desktop bundle, then every C++ program (host embeds the bundle).
#   scripts/build.sh [build-dir] [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
shift || true
jobs=${N6_JOBS:-$(nproc)}
# Compiler cache: paths inside the clone are hashed relative to it, so another clone of the same
# sources hits the same entries; the cache itself lives outside the clone.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ccache}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
# Debug information names the build folder; without this every clone would miss the cache.
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}

if [ "${N6_SKIP_FRONTEND_BUILD:-0}" != 1 ]; then
  (cd frontend && npm run --silent build:desktop)
fi
cmake -S . -B "$build_dir" "$@" >/dev/null
# N6_BUILD_TARGETS (space-separated) builds only those targets, e.g. what a test pass needs.
targets=()
for t in ${N6_BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build_dir" -j "$jobs" "${targets[@]}"
