#!/usr/bin/env bash
# Replica bootstrap benchmark: builds the in-window script, then runs it in the real host window.
#   bench/replica/run.sh [rows]   (default 50000)
set -euo pipefail
cd "$(dirname "$0")/../.."
[ -x build/host/n6-dental-desktop ] || bash scripts/build.sh build
(cd frontend && npx vite build --config ../bench/replica/vite.config.mjs)
node bench/replica/run.mjs "${1:-50000}"
