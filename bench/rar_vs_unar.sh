#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times our RAR reader against unar on the same archives (LZ data, audio
# data, a solid archive of four members; about 4 MiB unpacked each) and
# prints the speed of both in MB/s with their ratio.
#   bench/rar_vs_unar.sh [build-dir]   (default: build-bench beside the sources)
# Needs cmake, Google Benchmark and unar (scripts/install-deps.sh test).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
runs=${RUNS:-3}

command -v unar >/dev/null 2>&1 || { echo "unar is missing: run scripts/install-deps.sh test" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! { cmake -S "$root" -B "$build" -DNOLTSV_BENCH=ON -DNOLTSV_TESTS=OFF -DCMAKE_BUILD_TYPE=Release &&
       cmake --build "$build" --target bench_rar_decode -j2; } >"$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  exit 1
fi

# Our reader; this also leaves the archives and their sizes in $work.
NOLTSV_RAR_BENCH_DIR=$work "$build/bench/bench_rar_decode" --benchmark_format=csv \
  --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true 2>/dev/null >"$work/ours.csv"

now() { date +%s.%N; }

printf '%-6s %10s %14s %14s %8s\n' archive "MB" "ours MB/s" "unar MB/s" "ratio"
while read -r name bytes; do
  # Median of our runs, bytes per second.
  ours=$(awk -F, -v n="\"BM_RarExtract/${name}_median\"" '$1 == n { print $6 }' "$work/ours.csv")
  if [ -z "$ours" ]; then
    ours=$(awk -F, -v n="\"BM_RarExtract/${name}\"" '$1 == n { print $6 }' "$work/ours.csv")
  fi
  best=""
  for _ in $(seq "$runs"); do
    rm -rf "$work/out"
    start=$(now)
    unar -q -D -f -o "$work/out" "$work/$name.rar" >/dev/null
    end=$(now)
    best=$(awk -v s="$start" -v e="$end" -v b="$best" 'BEGIN { t = e - s; print (b == "" || t < b) ? t : b }')
  done
  awk -v name="$name" -v bytes="$bytes" -v ours="$ours" -v t="$best" 'BEGIN {
    theirs = bytes / t / 1e6; mine = ours / 1e6;
    printf "%-6s %10.2f %14.1f %14.1f %7.2fx\n", name, bytes / 1e6, mine, theirs, mine / theirs }'
done <"$work/sizes.txt"
echo "(ours: median of $runs in-process extractions; unar: best of $runs runs of the program, start-up included)"
