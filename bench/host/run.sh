#!/usr/bin/env bash
# Host start to first paint of the boot surface, and resident memory with the boot page open,
# against a bare WebKitGTK window loading the same page, alternating runs in the same session.
#   bench/host/run.sh [runs]   (default 7)
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-7}
[ -x build/host/n6-dental-desktop ] || bash scripts/build.sh build
cmake --build build --target n6_bench_baseline_window n6_bench_paint_probe -j2 >/dev/null
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
# The baseline loads the boot page as a file, with the same assets beside it.
cp -r frontend/dist-desktop "$work/page"
sed -i -e 's#="/#="./#g' "$work/page/desktop.html"  # root-relative paths resolve beside the file
number=120
while [ -e "/tmp/.X11-unix/X$number" ]; do number=$((number + 1)); done
Xvfb ":$number" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
sleep 1
export DISPLAY=":$number"
probe=build/bench/host/n6_bench_paint_probe
host_results=(); base_results=()
for i in $(seq 1 "$runs"); do
  profile="$work/profile-$i"; mkdir -p "$profile"
  host_results+=("$(HOME=$profile XDG_DATA_HOME=$profile/data XDG_CONFIG_HOME=$profile/config $probe 30000 build/host/n6-dental-desktop || true)")
  # The baseline gets the same kind of fresh profile.
  base_results+=("$(HOME=$profile XDG_DATA_HOME=$profile/bdata XDG_CACHE_HOME=$profile/bcache $probe 30000 build/bench/host/n6_bench_baseline_window "$work/page/desktop.html" || true)")
  sleep 0.5
done
python3 - "${host_results[@]}" --- "${base_results[@]}" <<'PY'
import json, statistics, sys
args = sys.argv[1:]
cut = args.index('---')
host = [json.loads(a) for a in args[:cut]]
base = [json.loads(a) for a in args[cut + 1:]]
def med(rows, key): return statistics.median(r[key] for r in rows if r[key] >= 0)
for label, key, unit in (('first paint', 'firstPaintMs', 'ms'), ('resident memory', 'rssKb', 'kB')):
    h, b = med(host, key), med(base, key)
    print(f'{label}: host {h:.0f} {unit}, bare WebKitGTK window {b:.0f} {unit}, ratio {h / b:.3f} (goal <= 1.15)')
PY
