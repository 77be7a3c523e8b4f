#!/usr/bin/env bash
# Sets everything up, builds, starts the reference clinic service with its demo clinic on a
# temporary database, and opens the N6 Dental window pointed at it.
# Without a display it starts a virtual one (Xvfb), saves a screenshot of the window and stops.
# N6_DESKTOP_API_ORIGIN set by the caller: no local service is started; the window uses that one.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup.sh
bash scripts/build.sh build

pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT INT TERM

service="$root/build/service/n6-clinic-service"
if [ -z "${N6_DESKTOP_API_ORIGIN:-}" ] && [ -x "$service" ]; then
  state=$(mktemp -d /tmp/n6-demo-XXXXXX)
  "$service" --listen 127.0.0.1:0 --db "$state/clinic.db" --seed demo >"$state/service.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 100); do grep -q '^listening on ' "$state/service.log" && break; sleep 0.1; done
  origin=$(sed -n 's/^listening on //p' "$state/service.log" | head -1)
  [ -n "$origin" ] || { cat "$state/service.log"; echo "the clinic service did not start"; exit 1; }
  export N6_DESKTOP_API_ORIGIN="$origin/api"
  echo "Reference clinic service: $N6_DESKTOP_API_ORIGIN (database $state/clinic.db)"
  grep -E '^demo ' "$state/service.log" || true
fi
[ -n "${N6_DESKTOP_API_ORIGIN:-}" ] && echo "The window talks to: $N6_DESKTOP_API_ORIGIN"

host="$root/build/host/n6-dental-desktop"
if [ -n "${DISPLAY:-}" ]; then
  "$host"
  exit 0
fi

# No display: a virtual one, a screenshot, then stop.
number=99
while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do number=$((number + 1)); done
Xvfb ":$number" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$number" ] && break; sleep 0.1; done
export DISPLAY=":$number"
"$host" &
pids+=($!)
sleep "${N6_SCREENSHOT_DELAY:-8}"
mkdir -p "$root/build/screenshots"
shot="$root/build/screenshots/window-$(date +%Y%m%d-%H%M%S).png"
import -window root "$shot"
echo "No display was available: the window ran on a virtual display; screenshot saved to $shot"
