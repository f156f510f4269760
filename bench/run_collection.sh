#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times whole runs over a synthetic collection and prints files per second,
# MB per second and peak memory of each.
#   images: 32-64 KiB images, some gzip, some in subdirectories; list, listd, scand
#   zip:    one known image per ZIP archive; list (stored CRCs) and scan (inflating)
# usage: bench/run_collection.sh [images|zip] [COUNT]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-images}
count=${2:-10000}
command -v /usr/bin/time >/dev/null || { sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo; $sudo apt-get install -y -qq time; }
[ -x "$root/build/noltsv" ] || "$root/scripts/build.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/prog"
cp "$root/build/noltsv" "$work/prog/noltsv"
if [ "$kind" = zip ]; then
  python3 "$root/bench/make_zip_collection.py" "$work/coll" "$count"
  runs=("list" "scan")
else
  python3 "$root/bench/make_collection.py" "$work/coll" "$count"
  runs=("list" "listd" "scand")
fi

for words in "${runs[@]}"; do
  rm -f "$work/prog/NoltSV.db" "$work/coll"/SV*.txt
  ( cd "$work/coll" && /usr/bin/time -f "%e %M" -o "$work/time" "$work/prog/noltsv" $words quiet >/dev/null 2>&1 </dev/null )
  read -r secs kb <"$work/time"
  # Words without the d form look at the top directory only.
  depth=(); [[ $words == *d ]] || depth=(-maxdepth 1)
  files=$(find "$work/coll" "${depth[@]}" -type f -name '*.bin*' -o "${depth[@]}" -name '*.zip' -type f | wc -l)
  bytes=$(find "$work/coll" "${depth[@]}" -type f \( -name '*.bin*' -o -name '*.zip' \) -printf '%s\n' | awk '{s+=$1} END {print s+0}')
  python3 - "$words" "$secs" "$kb" "$files" "$bytes" <<'PY'
import sys
words, secs, kb, files, size = sys.argv[1], float(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
secs = max(secs, 0.01)
print(f"{words:6s} {secs:7.2f} s  {files / secs:9.0f} files/s  {size / secs / 1e6:8.1f} MB/s  peak {kb / 1024:6.1f} MiB")
PY
done
echo "($kind; files and MB counted in the directories each run reads, as stored on disk)"
