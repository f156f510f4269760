#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times NoltSV side by side with other programs doing the same work on the
# same files and prints the ratios (bench/compare_runs.py):
#   list over 4000 plain images        against  rhash --crc32 -r
#   scan over 4000 one-image ZIPs      against  7zz t
#   scan over 4000 gzip images         against  7zz t
#   scan over a solid RAR 2.0 archive, the same images not solid, and a RAR
#   of audio-mode members              against  lsar -t
#   CRC-32 of a 64 KiB buffer          against  zlib's crc32 (bench_crc32)
#
# usage: bench/compare.sh [NOLTSV_BINARY]
#   Without an argument the program is built in Release in build-bench; with
#   one, that binary is timed, so old and new builds can be compared. The
#   collection writer and the CRC-32 benchmark always come from this tree.
#   RUNS (default 5) timed runs of each program per workload, after one
#   untimed warm-up; COUNT (default 4000) images in each of the first three
#   collections.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
runs=${RUNS:-5}
count=${COUNT:-4000}
binary=${1:-}

# Peers and tools, from Debian, when missing.
need=()
command -v rhash >/dev/null 2>&1 || need+=(rhash)
command -v 7zz >/dev/null 2>&1 || need+=(7zip)
command -v lsar >/dev/null 2>&1 || need+=(unar)
command -v python3 >/dev/null 2>&1 || need+=(python3)
command -v cmake >/dev/null 2>&1 || need+=(cmake make g++)
for p in zlib1g-dev libbenchmark-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  echo "Installing: ${need[*]}" >&2
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq "${need[@]}" </dev/null >/dev/null
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/noltsv-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT

targets=(make_rar_collection timed_run bench_crc32)
[ -n "$binary" ] || targets+=(noltsv)
echo "Building ${targets[*]} in $build" >&2
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DNOLTSV_TESTS=OFF -DNOLTSV_BENCH=ON &&
       cmake --build "$build" --target "${targets[@]}" -j2; } >"$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  exit 1
fi
binary=${binary:-$build/noltsv}
[ -x "$binary" ] || { echo "compare.sh: $binary is not an executable" >&2; exit 1; }

# The program runs from a directory of its own, as an installed copy would.
mkdir "$work/prog"
cp "$binary" "$work/prog/noltsv"
mkdir "$work/timer"
cp "$build/bench/timed_run" "$work/timer/"

echo "Writing the collections in $work" >&2
python3 "$root/bench/make_peer_collections.py" "$work" "$count"
"$build/bench/make_rar_collection" "$work"
for a in solid/images.rar nonsolid/images.rar audio/audio.rar; do
  lsar -t "$work/$a" >"$work/lsar.log" 2>&1 && grep -q ' passed, 0 failed' "$work/lsar.log" ||
    { cat "$work/lsar.log" >&2; echo "compare.sh: $a does not test OK" >&2; exit 1; }
done
rm -f "$work/lsar.log" "$work/build.log"

echo "Timing $binary, $runs runs each" >&2
python3 "$root/bench/compare_runs.py" "$work" "$work/prog/noltsv" "$work/timer/timed_run" "$runs" "$build/bench/bench_crc32"
