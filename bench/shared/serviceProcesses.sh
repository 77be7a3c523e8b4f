# Service processes for the benchmark scripts (sourced, not run). Expects `bin` (the service
# binary) and `work` (a temporary folder) and, optionally, `service_args` (more flags for every
# process) and `pgdir` (a PostgreSQL cluster folder of scripts/postgres.sh). Stops every process
# it started, the cluster, and removes both folders on exit.
pids=()
pgdir=${pgdir:-}
service_cleanup() {
  for pid in "${pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  [ -n "$pgdir" ] && bash scripts/postgres.sh stop "$pgdir"
  rm -rf "$work"
  [ -n "$pgdir" ] && rm -rf "$pgdir"
  true
}
trap service_cleanup EXIT

# start NAME ARGS... → sets base_NAME; the process's output is in $work/NAME.out
start() {
  local name=$1
  shift
  "$bin" --listen 127.0.0.1:0 "$@" ${service_args[@]+"${service_args[@]}"} >"$work/$name.out" 2>"$work/$name.err" &
  local pid=$!
  pids+=("$pid")
  local url=""
  for _ in $(seq 1 300); do
    url=$(sed -n 's/^listening on //p' "$work/$name.out")
    [ -n "$url" ] && break
    kill -0 "$pid" 2>/dev/null || { cat "$work/$name.err" >&2; exit 1; }
    sleep 0.1
  done
  [ -n "$url" ] || { echo "bench: $name did not start" >&2; exit 1; }
  printf -v "base_$name" '%s' "$url"
}
