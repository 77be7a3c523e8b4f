#!/usr/bin/env bash
# Patient search benchmark in the real host window (see run.mjs).
#   bench/patients/run.sh [patients]   (default 10000)
set -euo pipefail
cd "$(dirname "$0")/../.."
[ -x build/host/n6-dental-desktop ] || bash scripts/build.sh build
node bench/patients/run.mjs "${1:-10000}"
