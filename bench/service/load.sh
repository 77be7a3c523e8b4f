#!/usr/bin/env bash
# Reference clinic service under load (run on demand), on SQLite and then on PostgreSQL.
#
# Each store gets a clinic of PATIENTS patients (pushed as the demo owner), then CONNECTIONS
# keep-alive connections ask for patient list pages at random offsets, searches and replica pulls
# (4 : 2 : 2) for DURATION seconds, while 4 probes ask GET /api/health/live every 50 ms
# (load.mjs). Prints per store the throughput, the p99 of the list and of liveness and their
# ratio. Goals: liveness p99 under 50 ms under the load, list p99 at most 20 times liveness p99.
#
#   bench/service/load.sh [BUILD_DIR]     (default build dir: build)
# Environment: DURATION (seconds, default 60), CONNECTIONS (default 200), PATIENTS (default
#              30000), STORES ("sqlite postgres" by default), N6_SERVICE_BIN (the binary),
#              SERVICE_ARGS (more service flags, e.g. "--worker-threads 8").
set -euo pipefail
cd "$(dirname "$0")/../.."

build_dir=${1:-build}
bin=${N6_SERVICE_BIN:-$build_dir/service/n6-clinic-service}
duration=${DURATION:-60}
connections=${CONNECTIONS:-200}
patients=${PATIENTS:-30000}
stores=${STORES:-sqlite postgres}
read -r -a service_args <<<"${SERVICE_ARGS:-}"

for tool in node psql; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (see scripts/packages.txt)" >&2; exit 1; }
done
[ -x "$bin" ] || { echo "bench: $bin not found; build first (cmake --build $build_dir)" >&2; exit 1; }

work=$(mktemp -d)
pgdir=""
source bench/shared/serviceProcesses.sh

# measure NAME → $work/NAME.json (seeds the clinic, then the load)
measure() {
  local name=$1 base_var="base_$1"
  local base=${!base_var}
  read -r _ _ N6_OWNER_EMAIL N6_OWNER_PASSWORD < <(grep '^demo owner: ' "$work/$name.out")
  export N6_OWNER_EMAIL N6_OWNER_PASSWORD
  node bench/service/load.mjs seed "$base" "$patients" >"$work/$name.seed.json"
  # A clinic's database has been vacuumed long since; a fresh one has not (PostgreSQL would read
  # rows to check visibility that a vacuumed table's index answers alone).
  if [ "$name" = postgres ]; then psql "$pgurl" -qc "VACUUM ANALYZE" >/dev/null; fi
  node bench/service/load.mjs run "$base" "$duration" "$connections" >"$work/$name.json"
}

results=()
for store in $stores; do
  case $store in
    sqlite)
      start sqlite --db "$work/clinic.sqlite" --seed demo --demo-records none
      ;;
    postgres)
      pgdir=$(mktemp -d /tmp/n6-pg.XXXXXX)
      pgurl=$(bash scripts/postgres.sh start "$pgdir")
      start postgres --db "$pgurl" --secret-file "$work/pg.secret" --seed demo --demo-records none
      ;;
    *)
      echo "bench: unknown store $store" >&2
      exit 2
      ;;
  esac
  measure "$store"
  results+=("\"$store\": $(cat "$work/$store.json")")
done

echo "n6-clinic-service under load: $patients patients, $connections connections, ${duration}s per store"
printf '%-10s %12s %14s %14s %14s %14s %12s %14s\n' store "requests/s" "list p99 ms" "search p99 ms" \
  "pull p99 ms" "live p99 ms" "list/live" "not 2xx"
for store in $stores; do
  node -e '
    const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
    const k = r.kinds;
    let other = 0;
    for (const kind of Object.values(k))
      for (const [status, n] of Object.entries(kind.statuses)) if (!/^2/.test(status)) other += n;
    const ratio = k.list.p99_ms / Math.max(k.live.p99_ms, 0.001);
    const cell = (v, w) => String(v).padStart(w);
    console.log(process.argv[2].padEnd(10) + " " + cell(r.requests_per_second, 12) + " " + cell(k.list.p99_ms, 14) + " " +
      cell(k.search.p99_ms, 14) + " " + cell(k.pull.p99_ms, 14) + " " + cell(k.live.p99_ms, 14) + " " +
      cell(ratio.toFixed(1), 12) + " " + cell(other, 14));
  ' "$work/$store.json" "$store"
done
echo "goals: live p99 < 50 ms; list p99 <= 20 x live p99"

mkdir -p bench/out
(
  IFS=,
  echo "{\"patients\": $patients, \"connections\": $connections, \"seconds\": $duration, ${results[*]}}"
) >bench/out/service-load.json
