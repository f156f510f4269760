#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The cost of writing each image as a TorrentZip archive and checking it by
# reading it back: whole runs of "rename" and "rename zip" over the same
# COUNT images of 64 KiB (known ones, so that each is placed), each run
# REPS times on a fresh copy; prints the median time per image of each, the
# difference (the write and the read-back check), and their ratio.
# usage: bench/zip_write.sh [COUNT] [REPS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-200}
reps=${2:-7}
exe=${NOLTSV_EXE:-$root/build/noltsv}
[ -x "$exe" ] || "$root/scripts/build.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/prog" "$work/master"
cp "$exe" "$work/prog/noltsv"
python3 - "$work/master" "$count" "$root/bench" <<'PY'
import os, random, sys
sys.path.insert(0, sys.argv[3])
from make_collection import KNOWN, force_crc
root, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(7)
for i in range(count):
    # Half of it random, half a repeated pattern: about as compressible as
    # a cartridge image with its padding.
    data = bytearray(rng.getrandbits(8) for _ in range(32768)) + bytearray(range(256)) * 128
    data[0:4] = i.to_bytes(4, "little")
    force_crc(data, KNOWN[i % len(KNOWN)])
    with open(os.path.join(root, f"img{i}.bin"), "wb") as f:
        f.write(data)
PY

# Median wall time of one run of the words, in microseconds.
timed() {
  local times=() i start end
  for ((i = 0; i < reps; i++)); do
    rm -rf "$work/coll" "$work/prog"/NoltSV.*
    cp -r "$work/master" "$work/coll"
    start=$(date +%s%N)
    ( cd "$work/coll" && NOLTSV_HOME="$work/prog" "$work/prog/noltsv" "$@" quiet >/dev/null 2>&1 </dev/null )
    end=$(date +%s%N)
    times+=($(( (end - start) / 1000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (reps + 1) / 2 ))p"
}

plain=$(timed rename)
zipped=$(timed rename zip)
[ -n "$(ls "$work/coll/SVRen"/*.zip 2>/dev/null)" ] || { echo "the zip run wrote no archive" >&2; exit 1; }
awk -v n="$count" -v p="$plain" -v z="$zipped" 'BEGIN {
  printf "%d images of 64 KiB, median of runs\n", n
  printf "rename      %8.1f us per image\n", p / n
  printf "rename zip  %8.1f us per image\n", z / n
  printf "write+check %8.1f us per image (the difference)\n", (z - p) / n
  printf "ratio zip/rename %.2f\n", z / p
}'
