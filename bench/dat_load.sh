#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a large DAT costs a run: `scan` in an empty directory with the
# built-in table, then with a generated DAT of COUNT roms (default 100000)
# in Logiqx XML (with its DOCTYPE, as published), in ClrMamePro form and
# zipped, and with a DAT at the program's bounds (as many roms, with names
# as long, as a run may hold). Beside them the floor: a bare expat parse of
# the same Logiqx file (bench/expat_floor.cpp). Prints the median CPU time,
# wall time and peak resident memory of each, their ratios to the floor,
# and to the built-in table's run.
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

targets=(timed_run expat_floor)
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
# At the bounds: 180,000 roms whose names and hashes fill most of the 16 MiB
# the table's texts may take.
python3 "$root/bench/make_dat.py" "$work/prog" 180000 --name-length 60 --prefix bounds
(cd "$work/prog" && python3 -c "
import zipfile
with zipfile.ZipFile('big.zip', 'w', zipfile.ZIP_DEFLATED) as z: z.write('big.dat')")

python3 - "$work" "$build/bench/timed_run" "$build/bench/expat_floor" "$runs" "$count" <<'PY'
import os, statistics, subprocess, sys
work, timer, floor, runs, count = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
prog, start = os.path.join(work, "prog"), os.path.join(work, "start")
cfg = os.path.join(prog, "NoltInfo.cfg")

def timed(argv):
    samples = []
    for i in range(runs + 1):
        result = os.path.join(work, "result")
        with open(os.devnull, "wb") as null:
            subprocess.run([timer, result] + argv, cwd=start, env={"NOLTSV_HOME": prog, "PATH": "/usr/bin:/bin"},
                           stdin=subprocess.DEVNULL, stdout=null, stderr=null, check=True)
        cpu, wall, rss, status = open(result).read().split()
        if int(status) != 0:
            sys.exit("dat_load: %s failed" % " ".join(argv))
        if i:
            samples.append((float(cpu), float(wall), int(rss)))
    return [statistics.median(s[k] for s in samples) for k in range(3)]

def measure(dat):
    if dat:
        with open(cfg, "w") as f:
            f.write("[SVISION]\nDAT=%s\n" % dat)
    elif os.path.exists(cfg):
        os.unlink(cfg)
    return timed([os.path.join(prog, "noltsv"), "scan", "NODB"])

rows = [("built-in table (32 entries)", measure(None))]
mib = lambda name: os.path.getsize(os.path.join(prog, name)) / (1 << 20)
rows.append(("expat alone, Logiqx XML (the floor)", timed([floor, os.path.join(prog, "big.dat")])))
for name, dat in (("Logiqx XML", "big.dat"), ("ClrMamePro", "big.clrmamepro.dat"), ("Logiqx XML, zipped", "big.zip")):
    rows.append(("%s (%d roms, %.1f MiB)" % (name, count, mib(dat)), measure(dat)))
rows.append(("Logiqx XML at the bounds (180000 roms, %.1f MiB)" % mib("bounds.dat"), measure("bounds.dat")))
base, floor_row = rows[0][1], rows[1][1]
print("| scan in an empty directory | CPU s | wall s | peak MiB | CPU, wall to the floor | CPU, wall, memory to built-in |")
print("|---|---|---|---|---|---|")
for title, (cpu, wall, rss) in rows:
    print("| %s | %.3f | %.3f | %.1f | %.2f, %.2f | %.0fx, %.0fx, %.1fx |" % (
        title, cpu, wall, rss / 1024, cpu / max(floor_row[0], 1e-3), wall / max(floor_row[1], 1e-3),
        cpu / max(base[0], 1e-3), wall / max(base[1], 1e-3), rss / base[2]))
PY
