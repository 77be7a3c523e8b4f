#!/usr/bin/env bash
# Reference clinic service benchmark (run on demand).
#
# Starts n6-clinic-service on a temporary database with the demo seed, signs the
# demo owner in, then measures with wrk (32 keep-alive connections):
#   - GET /api/health/live   (baseline: server + router, no session)
#   - GET /api/v1/auth/session with the session cookie (router + session lookup)
# and prints requests per second, p99 latency and the ratio session/baseline.
#
#   bench/service/run.sh [BUILD_DIR]     (default build dir: build)
# Environment: DURATION (wrk duration, default 10s), CONNECTIONS (default 32),
#              WRK_THREADS (default 2), N6_SERVICE_BIN (overrides the binary).
set -euo pipefail
cd "$(dirname "$0")/../.."

build_dir=${1:-build}
bin=${N6_SERVICE_BIN:-$build_dir/service/n6-clinic-service}
duration=${DURATION:-10s}
connections=${CONNECTIONS:-32}
wrk_threads=${WRK_THREADS:-2}

for tool in wrk curl; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (see scripts/packages.txt)" >&2; exit 1; }
done
[ -x "$bin" ] || { echo "bench: $bin not found; build first (cmake --build $build_dir)" >&2; exit 1; }

work=$(mktemp -d)
service_pid=""
cleanup() {
  if [ -n "$service_pid" ] && kill -0 "$service_pid" 2>/dev/null; then
    kill -TERM "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

"$bin" --listen 127.0.0.1:0 --db "$work/clinic.sqlite" --seed demo >"$work/out.txt" 2>"$work/err.txt" &
service_pid=$!
base=""
for _ in $(seq 1 100); do
  base=$(sed -n 's/^listening on //p' "$work/out.txt")
  [ -n "$base" ] && break
  kill -0 "$service_pid" 2>/dev/null || { cat "$work/err.txt" >&2; exit 1; }
  sleep 0.1
done
[ -n "$base" ] || { echo "bench: the service did not start" >&2; exit 1; }
read -r _ _ email password < <(grep '^demo owner: ' "$work/out.txt")

curl -sS -o /dev/null -c "$work/jar" -H 'Content-Type: application/json' \
  -d "{\"email\":\"$email\",\"password\":\"$password\"}" "$base/api/v1/auth/login"
token=$(awk '$6 == "orvane_session" {print $7}' "$work/jar")
[ -n "$token" ] || { echo "bench: sign-in failed" >&2; exit 1; }
status=$(curl -sS -o /dev/null -w '%{http_code}' -H "Cookie: orvane_session=$token" "$base/api/v1/auth/session")
[ "$status" = 200 ] || { echo "bench: session check answered $status" >&2; exit 1; }

# Converts a wrk latency ("812.00us", "1.20ms", "1.01s") to milliseconds.
to_ms() {
  awk -v v="$1" 'BEGIN {
    n = v + 0
    if (v ~ /us$/) n = n / 1000; else if (v ~ /ms$/) n = n; else if (v ~ /m$/) n = n * 60000; else if (v ~ /s$/) n = n * 1000
    printf "%.3f", n }'
}

# run NAME PATH [HEADER] → sets rps_NAME and p99_NAME
run() {
  local name=$1 path=$2 header=${3:-}
  local args=(-t"$wrk_threads" -c"$connections" -d"$duration" --latency)
  [ -n "$header" ] && args+=(-H "$header")
  wrk "${args[@]}" "$base$path" >"$work/$name.txt"
  if grep -q 'Non-2xx' "$work/$name.txt"; then
    echo "bench: $path answered errors:" >&2
    cat "$work/$name.txt" >&2
    exit 1
  fi
  printf -v "rps_$name" '%s' "$(awk '/^Requests\/sec:/ {print $2}' "$work/$name.txt")"
  printf -v "p99_$name" '%s' "$(to_ms "$(awk '$1 == "99%" {print $2}' "$work/$name.txt")")"
}

# Short warm-up, then the two measurements in the same run.
DURATION_SAVED=$duration; duration=2s
run warmup /api/health/live
duration=$DURATION_SAVED
run live /api/health/live
run session /api/v1/auth/session "Cookie: orvane_session=$token"

ratio_rps=$(awk -v a="$rps_session" -v b="$rps_live" 'BEGIN { printf "%.3f", a / b }')
ratio_p99=$(awk -v a="$p99_session" -v b="$p99_live" 'BEGIN { printf "%.3f", a / b }')

echo "n6-clinic-service benchmark: $connections keep-alive connections, $wrk_threads wrk threads, $duration each"
printf '%-28s %12s %12s\n' "endpoint" "requests/s" "p99 (ms)"
printf '%-28s %12s %12s\n' "GET /api/health/live" "$rps_live" "$p99_live"
printf '%-28s %12s %12s\n' "GET /api/v1/auth/session" "$rps_session" "$p99_session"
echo "ratio session/live: requests/s $ratio_rps, p99 $ratio_p99"

mkdir -p bench/out
cat >bench/out/service.json <<JSON
{"connections": $connections, "duration": "$duration",
 "live": {"rps": $rps_live, "p99_ms": $p99_live},
 "session": {"rps": $rps_session, "p99_ms": $p99_session},
 "ratio": {"rps": $ratio_rps, "p99": $ratio_p99}}
JSON
