#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What checking a DAT's hashes costs a scan: `scan` over COUNT (default
# 4000) one-image ZIP archives (bench/make_peer_collections.py) with a DAT
# that gives each image's size, CRC, MD5 and SHA-1, as No-Intro's do, beside
# the same scan with a DAT of sizes and CRCs alone, with a DAT of as many
# entries with SHA-1s that none of the images is (no image is hashed), with
# the built-in table, and beside `7zz t` over the same files. Prints the
# median CPU and wall time and the peak memory of each, and their ratios.
#
# usage: bench/dat_scan.sh [NOLTSV_BINARY]
#   Without an argument the program is built in Release in build-bench.
#   RUNS (default 5) timed runs of each, alternating, after one untimed
#   warm-up.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
runs=${RUNS:-5}
count=${COUNT:-4000}
binary=${1:-}
command -v 7zz >/dev/null || { echo "dat_scan: 7zz (Debian 7zip) is needed" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/noltsv-datscan.XXXXXX")
trap 'rm -rf "$work"' EXIT

targets=(timed_run)
[ -n "$binary" ] || targets+=(noltsv)
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DNOLTSV_TESTS=OFF -DNOLTSV_BENCH=ON &&
       cmake --build "$build" --target "${targets[@]}" -j2; } >"$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  exit 1
fi
binary=${binary:-$build/noltsv}
mkdir "$work/prog"
cp "$binary" "$work/prog/noltsv"
python3 "$root/bench/make_peer_collections.py" "$work" "$count"

python3 - "$work" "$build/bench/timed_run" "$runs" <<'PY'
import hashlib, os, statistics, subprocess, sys, zipfile, zlib
work, timer, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
prog, zips = os.path.join(work, "prog"), os.path.join(work, "zip")

# The two DATs, in the ClrMamePro shape No-Intro publishes.
with open(os.path.join(prog, "sha1.dat"), "w", newline="\n") as full, \
     open(os.path.join(prog, "crc.dat"), "w", newline="\n") as crcs, \
     open(os.path.join(prog, "other.dat"), "w", newline="\n") as other:
    for f in (full, crcs, other):
        f.write('clrmamepro (\n\tname "Generated"\n\tdescription "Generated"\n\tversion "1"\n)\n\n')
    for name in sorted(os.listdir(zips)):
        with zipfile.ZipFile(os.path.join(zips, name)) as z:
            member = z.namelist()[0]
            data = z.read(member)
        game = name[:-4]
        common = 'game (\n\tname "%s"\n\trom ( name "%s" size %d crc %08X' % (game, member, len(data), zlib.crc32(data))
        full.write(common + " md5 %s sha1 %s )\n)\n" % (hashlib.md5(data).hexdigest().upper(),
                                                        hashlib.sha1(data).hexdigest().upper()))
        crcs.write(common + " )\n)\n")
        other.write('game (\n\tname "%s"\n\trom ( name "%s" size %d crc %08X md5 %s sha1 %s )\n)\n' % (
            game, member, len(data), zlib.crc32(data) ^ 0xFFFFFFFF, hashlib.md5(data).hexdigest().upper(),
            hashlib.sha1(data).hexdigest().upper()))
count = len(os.listdir(zips))
noltsv = os.path.join(prog, "noltsv")

def run(argv, dat=None):
    cfg = os.path.join(prog, "NoltInfo.cfg")
    if dat:
        with open(cfg, "w") as f:
            f.write("[SVISION]\nDAT=%s\n" % dat)
    elif os.path.exists(cfg):
        os.unlink(cfg)
    for leftover in ("SVScan.txt",):
        path = os.path.join(zips, leftover)
        if os.path.exists(path):
            os.unlink(path)
    result = os.path.join(work, "result")
    with open(os.devnull, "wb") as null:
        subprocess.run([timer, result] + argv, cwd=zips, env={"NOLTSV_HOME": prog, "PATH": "/usr/bin:/bin"},
                       stdin=subprocess.DEVNULL, stdout=null, stderr=null, check=True)
    cpu, wall, rss, status = open(result).read().split()
    if int(status):
        sys.exit("dat_scan: %s failed with status %s" % (" ".join(argv), status))
    if argv[0] == noltsv:
        lines = sum(1 for _ in open(os.path.join(zips, "SVScan.txt")))
        if lines != count:
            sys.exit("dat_scan: the scan with %s listed %d images, not %d" % (dat, lines, count))
    return float(cpu), float(wall), int(rss)

work_of = {"sha1": lambda: run([noltsv, "scan"], "sha1.dat"), "crc": lambda: run([noltsv, "scan"], "crc.dat"),
           "other": lambda: run([noltsv, "scan"], "other.dat"), "builtin": lambda: run([noltsv, "scan"]),
           "7zz": lambda: run(["7zz", "t", "*.zip"])}
samples = {k: [] for k in work_of}
for k in work_of:
    work_of[k]()  # warm-up
for i in range(runs):
    keys = list(work_of) if i % 2 == 0 else list(reversed(work_of))
    for k in keys:
        samples[k].append(work_of[k]())
med = {k: [statistics.median(s[j] for s in v) for j in range(3)] for k, v in samples.items()}
titles = {"sha1": "scan, DAT with size, CRC, MD5, SHA-1 of each image", "crc": "scan, DAT with size and CRC of each image",
          "other": "scan, DAT with SHA-1s of other images", "builtin": "scan, built-in table", "7zz": "7zz t"}
print("%d one-image ZIP archives; median of %d alternating runs, page cache warm." % (count, runs))
print()
print("| Work | CPU s | wall s | peak MiB | CPU to CRC-only scan | CPU to 7zz t |")
print("|---|---|---|---|---|---|")
for k in ("sha1", "crc", "other", "builtin", "7zz"):
    cpu, wall, rss = med[k]
    print("| %s | %.3f | %.3f | %.1f | %.2f | %.2f |" % (titles[k], cpu, wall, rss / 1024, cpu / med["crc"][0],
                                                         cpu / med["7zz"][0]))
PY
