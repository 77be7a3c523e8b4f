#!/usr/bin/env bash
# Reference clinic service benchmark (run on demand).
#
# The same load against three set-ups, in one run:
#   sqlite     one process on a SQLite file
#   postgres   one process on PostgreSQL (a throwaway cluster, scripts/postgres.sh)
#   postgres2  two processes on that PostgreSQL database, the load split between them
# The load: wrk with 32 keep-alive connections on GET /api/v1/auth/session with the demo
# owner's session cookie (router + session lookup in the database). GET /api/health/live on
# the SQLite process is the baseline of the server alone. Prints requests per second and p99
# for each, and the ratios against sqlite.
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
pgdir=""
source bench/shared/serviceProcesses.sh

# sign_in BASE OUTPUT_FILE → the session token
sign_in() {
  local base=$1 out=$2 email password
  read -r _ _ email password < <(grep '^demo owner: ' "$out")
  curl -sS -o /dev/null -c "$work/jar" -H 'Content-Type: application/json' \
    -d "{\"email\":\"$email\",\"password\":\"$password\"}" "$base/api/v1/auth/login"
  awk '$6 == "orvane_session" {print $7}' "$work/jar"
}

# Converts a wrk latency ("812.00us", "1.20ms", "1.01s") to milliseconds.
to_ms() {
  awk -v v="$1" 'BEGIN {
    n = v + 0
    if (v ~ /us$/) n = n / 1000; else if (v ~ /ms$/) n = n; else if (v ~ /m$/) n = n * 60000; else if (v ~ /s$/) n = n * 1000
    printf "%.3f", n }'
}

# load NAME CONNECTIONS URL [HEADER] → $work/NAME.txt (runs in the background)
load() {
  local name=$1 conns=$2 url=$3 header=${4:-}
  local args=(-t"$wrk_threads" -c"$conns" -d"$duration" --latency)
  [ -n "$header" ] && args+=(-H "$header")
  wrk "${args[@]}" "$url" >"$work/$name.txt"
}

# result NAME FILES... → sets rps_NAME (sum) and p99_NAME (the highest)
result() {
  local name=$1 rps=0 p99=0 file value
  shift
  for file in "$@"; do
    if grep -q 'Non-2xx' "$file"; then
      echo "bench: $name answered errors:" >&2
      cat "$file" >&2
      exit 1
    fi
    rps=$(awk -v a="$rps" -v b="$(awk '/^Requests\/sec:/ {print $2}' "$file")" 'BEGIN { printf "%.2f", a + b }')
    value=$(to_ms "$(awk '$1 == "99%" {print $2}' "$file")")
    p99=$(awk -v a="$p99" -v b="$value" 'BEGIN { printf "%.3f", (b > a ? b : a) }')
  done
  printf -v "rps_$name" '%s' "$rps"
  printf -v "p99_$name" '%s' "$p99"
}

# SQLite.
start sqlite --db "$work/clinic.sqlite" --seed demo --demo-records none
token=$(sign_in "$base_sqlite" "$work/sqlite.out")
[ -n "$token" ] || { echo "bench: sign-in failed" >&2; exit 1; }
saved=$duration
duration=2s
load warmup "$connections" "$base_sqlite/api/health/live"
duration=$saved
load live "$connections" "$base_sqlite/api/health/live"
result live "$work/live.txt"
load sqlite "$connections" "$base_sqlite/api/v1/auth/session" "Cookie: orvane_session=$token"
result sqlite "$work/sqlite.txt"

# PostgreSQL, one process then two.
pgdir=$(mktemp -d /tmp/n6-pg.XXXXXX)
pgurl=$(bash scripts/postgres.sh start "$pgdir")
start postgres --db "$pgurl" --secret-file "$work/pg.secret" --seed demo --demo-records none
token=$(sign_in "$base_postgres" "$work/postgres.out")
[ -n "$token" ] || { echo "bench: sign-in on PostgreSQL failed" >&2; exit 1; }
load postgres "$connections" "$base_postgres/api/v1/auth/session" "Cookie: orvane_session=$token"
result postgres "$work/postgres.txt"
start second --db "$pgurl" --secret-file "$work/pg.secret"
half=$((connections / 2))
load two_a "$half" "$base_postgres/api/v1/auth/session" "Cookie: orvane_session=$token" &
first=$!
load two_b "$((connections - half))" "$base_second/api/v1/auth/session" "Cookie: orvane_session=$token"
wait "$first"
result postgres2 "$work/two_a.txt" "$work/two_b.txt"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

echo "n6-clinic-service benchmark: $connections keep-alive connections, $wrk_threads wrk threads, $duration each"
printf '%-52s %12s %12s %14s %10s\n' "set-up" "requests/s" "p99 (ms)" "rps / sqlite" "p99 / sqlite"
printf '%-52s %12s %12s\n' "GET /api/health/live (server alone)" "$rps_live" "$p99_live"
for name in sqlite postgres postgres2; do
  rps_var=rps_$name p99_var=p99_$name
  case $name in
    sqlite) label="GET /api/v1/auth/session, SQLite" ;;
    postgres) label="GET /api/v1/auth/session, PostgreSQL" ;;
    postgres2) label="GET /api/v1/auth/session, 2 processes on PostgreSQL" ;;
  esac
  printf '%-52s %12s %12s %14s %10s\n' "$label" "${!rps_var}" "${!p99_var}" \
    "$(ratio "${!rps_var}" "$rps_sqlite")" "$(ratio "${!p99_var}" "$p99_sqlite")"
done

mkdir -p bench/out
cat >bench/out/service.json <<JSON
{"connections": $connections, "duration": "$duration",
 "live": {"rps": $rps_live, "p99_ms": $p99_live},
 "sqlite": {"rps": $rps_sqlite, "p99_ms": $p99_sqlite},
 "postgres": {"rps": $rps_postgres, "p99_ms": $p99_postgres},
 "postgres_two_processes": {"rps": $rps_postgres2, "p99_ms": $p99_postgres2}}
JSON
