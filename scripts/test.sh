#!/usr/bin/env bash
# Runs every test layer: frontend (typecheck, unit), C++ (normal and ASan+UBSan builds, CTest),
# end-to-end (the real host in a real window against the real service). Prints one summary line.
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh || { echo "setup failed"; exit 1; }

passed=0
failed=0
broken=()
timings=()
logdir=$(mktemp -d)
layer_started=$SECONDS
total_started=$SECONDS

# Adds the counts of one layer. Arguments: name, exit code, passed, failed.
count() {
  local name=$1 code=$2 p=${3:-0} f=${4:-0}
  passed=$((passed + p))
  failed=$((failed + f))
  if [ "$code" != 0 ]; then
    broken+=("$name")
    [ "$f" = 0 ] && failed=$((failed + 1))
  fi
  local took=$((SECONDS - layer_started))
  timings+=("$(printf '%-20s %4dm%02ds' "$name" $((took / 60)) $((took % 60)))")
  echo "== $name: $p passed, $f failed (exit $code, $((took / 60))m$((took % 60))s)"
}

run_layer() {  # name, command...
  local name=$1
  shift
  layer_started=$SECONDS
  echo "== $name"
  "$@" 2>&1 | tee "$logdir/$name.raw"
  local code=${PIPESTATUS[0]}
  sed -E 's/\x1b\[[0-9;]*[mK]//g' "$logdir/$name.raw" >"$logdir/$name.log"
  return "$code"
}

ctest_counts() {  # log file -> "passed failed"
  local line total bad
  line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -1)
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  bad=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$line")
  echo "$(( ${total:-0} - ${bad:-0} )) ${bad:-0}"
}

# Style: C++ formatting (clang-format, a dry run that fails on any difference) and the frontend's
# lint, which also holds the import rules between its layers.
run_layer format bash scripts/format.sh --check
count format $? 0 0
run_layer frontend-lint bash -c 'cd frontend && npm run --silent lint'
count frontend-lint $? 0 0

# Frontend.
run_layer frontend-typecheck bash -c 'cd frontend && npm run --silent typecheck'
count frontend-typecheck $? 0 0
run_layer frontend-unit bash -c 'cd frontend && npx vitest run --reporter=default'
code=$?
p=$(grep -E '^\s+Tests\s+' "$logdir/frontend-unit.log" | tail -1 | grep -oE '[0-9]+ passed' | grep -oE '[0-9]+')
f=$(grep -E '^\s+Tests\s+' "$logdir/frontend-unit.log" | tail -1 | grep -oE '[0-9]+ failed' | grep -oE '[0-9]+')
count frontend-unit $code "${p:-0}" "${f:-0}"

# C++: normal build (also what the end-to-end tests run).
run_layer build bash scripts/build.sh build
build_code=$?
count build $build_code 0 0
if [ "$build_code" = 0 ]; then
  run_layer ctest bash -c 'cd build && ctest --output-on-failure -j 2 --timeout 300'
  code=$?
  read -r p f < <(ctest_counts "$logdir/ctest.log")
  count ctest $code "$p" "$f"
fi

# The service's tests again, on PostgreSQL: a throwaway cluster of their own, stopped at the end.
if [ "$build_code" = 0 ]; then
  layer_started=$SECONDS
  pgdir=$(mktemp -d /tmp/n6-pg.XXXXXX)
  if pgurl=$(bash scripts/postgres.sh start "$pgdir"); then
    run_layer ctest-postgres env N6_TEST_POSTGRES_URL="$pgurl" \
      bash -c 'cd build && ctest --output-on-failure -j 2 --timeout 300 -R "^service\."'
    code=$?
    read -r p f < <(ctest_counts "$logdir/ctest-postgres.log")
    count ctest-postgres $code "$p" "$f"
    bash scripts/postgres.sh stop "$pgdir"
  else
    count ctest-postgres 1 0 0
  fi
  rm -rf "$pgdir"
fi

# Sync under injected faults: the sync engine in Node against the real service through the fault proxy
# (N6_FAULT_CYCLES cycles, a fresh seed each run unless N6_FAULT_SEED is set; the seed is in the log).
if [ "$build_code" = 0 ]; then
  run_layer sync-faults env N6_SERVICE_BINARY="$PWD/build/service/n6-clinic-service" N6_FAULT_CYCLES="${N6_FAULT_CYCLES:-1000}" \
    bash -c 'cd frontend && npm run --silent test:service'
  code=$?
  p=$(grep -E '^\s+Tests\s+' "$logdir/sync-faults.log" | tail -1 | grep -oE '[0-9]+ passed' | grep -oE '[0-9]+')
  f=$(grep -E '^\s+Tests\s+' "$logdir/sync-faults.log" | tail -1 | grep -oE '[0-9]+ failed' | grep -oE '[0-9]+')
  count sync-faults $code "${p:-0}" "${f:-0}"
  grep -E 'sync fault run' "$logdir/sync-faults.log" || true
fi

# Fuzzing: the libFuzzer targets (Set-Cookie reading, request-address reduction), briefly.
if command -v clang++ >/dev/null; then
  run_layer fuzz bash host/fuzz/run.sh "${N6_FUZZ_SECONDS:-15}" build-fuzz
  count fuzz $? 0 0
fi

# C++: AddressSanitizer + UndefinedBehaviorSanitizer build of the tests.
# Only what these tests run: the window, the benchmarks and the embedded assets are not built.
run_layer build-sanitize env N6_SKIP_FRONTEND_BUILD=1 \
  N6_BUILD_TARGETS="n6_host_tests n6_fuzz_set_cookie n6_fuzz_request_target n6-clinic-service n6-clinic-service-tests" \
  bash scripts/build.sh build-sanitize -DN6_SANITIZE=ON -DN6_BUILD_BENCH=OFF
san_code=$?
count build-sanitize $san_code 0 0
if [ "$san_code" = 0 ]; then
  run_layer ctest-sanitize bash -c 'cd build-sanitize && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j 2 --timeout 600 -LE e2e'
  code=$?
  read -r p f < <(ctest_counts "$logdir/ctest-sanitize.log")
  count ctest-sanitize $code "$p" "$f"
fi

# End-to-end: the real host binary in a real window (Xvfb) through WebKitGTK's WebDriver.
if [ "$build_code" = 0 ]; then
  run_layer e2e bash -c 'cd e2e && npm test'
  code=$?
  p=$(grep -E '^# pass ' "$logdir/e2e.log" | tail -1 | grep -oE '[0-9]+')
  f=$(grep -E '^# fail ' "$logdir/e2e.log" | tail -1 | grep -oE '[0-9]+')
  count e2e $code "${p:-0}" "${f:-0}"
fi

echo
echo "time per layer:"
for line in "${timings[@]}"; do echo "  $line"; done
echo "  $(printf '%-20s %4dm%02ds' all $(((SECONDS - total_started) / 60)) $(((SECONDS - total_started) % 60)))"
if ((${#broken[@]})); then echo "failing layers: ${broken[*]}"; fi
echo "$passed passed, $failed failed"
[ "$failed" = 0 ] && [ ${#broken[@]} = 0 ]
