#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a large DAT costs a run: `scan` in an empty directory with the
# built-in table, then with a generated DAT of COUNT roms (default 100000)
# in Logiqx XML and in ClrMamePro form, and zipped. Prints the median CPU
# time, wall time and peak resident memory of each, and their ratios to the
# built-in table's run.
#
# usage: bench/dat_load.sh [NOLTSV_BINARY]
#   Without an argument the program is built in Release in build-bench.
#   RUNS (default 5) timed runs of each, after one untimed warm-up.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
runs=${RUNS:-5}
count=${COUNT:-100000}
binary=${1:-}

work=$(mktemp -d "${TMPDIR:-/tmp}/noltsv-dat.XXXXXX")
trap 'rm -rf "$work"' EXIT

targets=(timed_run)
[ -n "$binary" ] || targets+=(noltsv)
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DNOLTSV_TESTS=OFF -DNOLTSV_BENCH=ON &&
       cmake --build "$build" --target "${targets[@]}" -j2; } >"$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  exit 1
fi
binary=${binary:-$build/noltsv}

mkdir "$work/prog" "$work/start"
cp "$binary" "$work/prog/noltsv"
python3 "$root/bench/make_dat.py" "$work/prog" "$count"
(cd "$work/prog" && python3 -c "
import zipfile
with zipfile.ZipFile('big.zip', 'w', zipfile.ZIP_DEFLATED) as z: z.write('big.dat')")

python3 - "$work" "$build/bench/timed_run" "$runs" "$count" <<'PY'
import os, statistics, subprocess, sys
work, timer, runs, count = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
prog, start = os.path.join(work, "prog"), os.path.join(work, "start")
cfg = os.path.join(prog, "NoltInfo.cfg")

def measure(dat):
    if dat:
        with open(cfg, "w") as f:
            f.write("[SVISION]\nDAT=%s\n" % dat)
    elif os.path.exists(cfg):
        os.unlink(cfg)
    samples = []
    for i in range(runs + 1):
        result = os.path.join(work, "result")
        with open(os.devnull, "wb") as null:
            subprocess.run([timer, result, os.path.join(prog, "noltsv"), "scan", "NODB"], cwd=start,
                           env={"NOLTSV_HOME": prog, "PATH": "/usr/bin:/bin"}, stdin=subprocess.DEVNULL,
                           stdout=null, stderr=null, check=True)
        cpu, wall, rss, status = open(result).read().split()
        if int(status) != 0:
            sys.exit("dat_load: the run with %s failed" % (dat or "the built-in table"))
        if i:
            samples.append((float(cpu), float(wall), int(rss)))
    return [statistics.median(s[k] for s in samples) for k in range(3)]

rows = [("built-in table (32 entries)", measure(None))]
for name, dat in (("Logiqx XML", "big.dat"), ("ClrMamePro", "big.clrmamepro.dat"), ("Logiqx XML, zipped", "big.zip")):
    size = os.path.getsize(os.path.join(prog, dat)) / (1 << 20)
    rows.append(("%s (%d roms, %.1f MiB)" % (name, count, size), measure(dat)))
base = rows[0][1]
print("%-42s %9s %9s %10s   %s" % ("scan in an empty directory", "CPU s", "wall s", "peak MiB", "ratio to built-in (CPU, wall, memory)"))
for title, (cpu, wall, rss) in rows:
    print("%-42s %9.3f %9.3f %10.1f   %.0fx %.0fx %.1fx" % (title, cpu, wall, rss / 1024, cpu / max(base[0], 1e-3),
                                                            wall / max(base[1], 1e-3), rss / base[2]))
PY
