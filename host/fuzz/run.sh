#!/usr/bin/env bash
# Builds the fuzz targets with Clang/libFuzzer and runs each one for SECONDS (default 30) over its
# corpus, in parallel jobs of one. New inputs found go to a scratch corpus, not the repository's.
# Usage: host/fuzz/run.sh [SECONDS] [BUILD_DIR]
set -euo pipefail
seconds="${1:-30}"
here="$(cd "$(dirname "$0")" && pwd)"
build="${2:-$here/../../build-fuzz}"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(cd "$here/../.." && pwd)} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
fi
cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build "$build" -j2 >/dev/null
for target in set_cookie request_target; do
  scratch="$build/corpus-$target"
  mkdir -p "$scratch"
  echo "fuzzing $target for ${seconds}s"
  rm -f "$build/artifact-$target-"*
  # A shared machine can stall a process for seconds: slow units are not findings.
  "$build/n6_fuzz_$target" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 -report_slow_units=600 \
    -artifact_prefix="$build/artifact-$target-" "$scratch" "$here/corpus/$target" 2>&1 |
    grep -E "^(stat::|#[0-9]+ +DONE|==|SUMMARY)" || true
  if ls "$build/artifact-$target-"* 2>/dev/null | grep -v slow-unit; then
    echo "fuzz target $target found a failing input (above)"
    exit 1
  fi
done
echo "fuzzing passed"
