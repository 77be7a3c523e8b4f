#!/usr/bin/env bash
# Sync push benchmark: queued operations pushed through the sync engine vs the same batches posted
# straight to the service's push endpoint, in one run against one reference service.
#   bench/sync/run.sh [operations]   (default 10000)
set -euo pipefail
cd "$(dirname "$0")/../.."
[ -x build/service/n6-clinic-service ] || bash scripts/build.sh build
cd frontend
N6_BENCH=1 N6_BENCH_OPERATIONS="${1:-10000}" N6_SERVICE_BINARY="$PWD/../build/service/n6-clinic-service" \
  npx vitest run --config vitest.faults.config.ts --reporter=verbose 2>&1 | grep -E "push benchmark|✓|✗|FAIL|Error" 
