#!/usr/bin/env bash
# Doctor record benchmark: builds the in-window script, then runs it in the real host window.
#   bench/doctors/run.sh [treatments]   (default 50000)
set -euo pipefail
cd "$(dirname "$0")/../.."
[ -x build/host/n6-dental-desktop ] || bash scripts/build.sh build
(cd frontend && npx vite build --config ../bench/doctors/vite.config.mjs)
node bench/doctors/run.mjs "${1:-50000}"
