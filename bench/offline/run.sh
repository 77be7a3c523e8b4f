#!/usr/bin/env bash
# Offline sealing benchmark: builds the in-window script, then runs it in the real host window.
#   bench/offline/run.sh [rows]   (default 50000)
set -euo pipefail
cd "$(dirname "$0")/../.."
[ -x build/host/n6-dental-desktop ] || bash scripts/build.sh build
(cd frontend && npx vite build --config ../bench/offline/vite.config.mjs)
node bench/offline/run.mjs "${1:-50000}"
