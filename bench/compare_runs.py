#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Times NoltSV against a peer program on each collection bench/compare.sh
made, alternating the two, and prints a table: median CPU time (user + sys)
of ours over the peer's, the same for wall time, and peak resident memory.
Times and memory come from wait4() in TIMED_RUN, a small static program
that starts each run.

    compare_runs.py WORK NOLTSV TIMED_RUN RUNS [BENCH_CRC32]

WORK holds the collections (plain, zip, gz, solid, nonsolid, audio) and
prog/, the directory the program runs from.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys


def run(timer, argv, cwd, capture=False):
    """Runs argv through timer in cwd with stdin from /dev/null; returns
    (cpu s, wall s, peak KiB, exit status, output or None)."""
    result = os.path.join(os.path.dirname(timer), "result")
    with open(os.devnull, "rb") as null_in, open(os.devnull, "wb") as null_out:
        p = subprocess.run([timer, result] + argv, cwd=cwd, stdin=null_in,
                           stdout=subprocess.PIPE if capture else null_out, stderr=subprocess.STDOUT)
    if p.returncode:
        sys.exit(f"compare: timing {' '.join(argv)} failed")
    with open(result) as f:
        cpu, wall, rss, status = f.read().split()
    os.unlink(result)
    return float(cpu), float(wall), int(rss), int(status), p.stdout


class Workload:
    def __init__(self, title, peer_name, directory, ours, peer, check_ours, check_peer):
        self.title, self.peer_name, self.directory = title, peer_name, directory
        self.ours, self.peer = ours, peer
        self.check_ours, self.check_peer = check_ours, check_peer


def scan_lines(expected):
    def check(directory, _out):
        path = os.path.join(directory, "SVScan.txt")
        n = sum(1 for _ in open(path, encoding="latin-1")) if os.path.exists(path) else 0
        return None if n == expected else f"SVScan.txt has {n} lines, expected {expected}"
    return check


def output_has(text):
    def check(_directory, out):
        return None if text.encode() in out else f"output lacks {text!r}:\n{out.decode(errors='replace')[-600:]}"
    return check


def sfv_lines(expected):
    # One line per file, after comment lines (starting with ';').
    def check(_directory, out):
        n = sum(1 for line in out.splitlines() if line and not line.startswith(b";"))
        return None if n == expected else f"{n} checksum lines, expected {expected}"
    return check


def misses_written(directory, _out):
    return None if os.path.exists(os.path.join(directory, "SVMiss.txt")) else "no SVMiss.txt written"


def main():
    work, noltsv, timer, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    crc_bench = sys.argv[5] if len(sys.argv) > 5 else ""
    prog = os.path.dirname(noltsv)
    d = lambda name: os.path.join(work, name)  # noqa: E731
    count = len(os.listdir(d("plain")))
    workloads = [
        Workload(f"list, {count} plain images", "rhash --crc32 -r", d("plain"),
                 [noltsv, "list"], ["rhash", "--crc32", "-r", "."], misses_written, sfv_lines(count)),
        Workload(f"scan, {count} ZIP archives", "7zz t", d("zip"),
                 [noltsv, "scan"], ["7zz", "t", "*.zip"], scan_lines(count), output_has(f"OK archives: {count}\n")),
        Workload(f"scan, {count} gzip images", "7zz t", d("gz"),
                 [noltsv, "scan"], ["7zz", "t", "*.gz"], scan_lines(count), output_has(f"OK archives: {count}\n")),
        Workload("scan, solid RAR, 64 x 64 KiB", "lsar -t", d("solid"),
                 [noltsv, "scan"], ["lsar", "-t", "images.rar"], scan_lines(64), output_has("64 passed, 0 failed")),
        Workload("scan, RAR, 64 x 64 KiB", "lsar -t", d("nonsolid"),
                 [noltsv, "scan"], ["lsar", "-t", "images.rar"], scan_lines(64), output_has("64 passed, 0 failed")),
        Workload("scan, RAR audio, 16 x 64 KiB, 2 ch", "lsar -t", d("audio"),
                 [noltsv, "scan"], ["lsar", "-t", "audio.rar"], scan_lines(16), output_has("16 passed, 0 failed")),
    ]

    def tidy(directory, keep, keep_prog):
        # Whatever a run wrote (reports, SVScan.txt, NoltSV.db) goes, so every
        # run does the same work.
        for where, kept in ((directory, keep), (prog, keep_prog)):
            for name in set(os.listdir(where)) - kept:
                path = os.path.join(where, name)
                if os.path.isdir(path):
                    shutil.rmtree(path)
                else:
                    os.unlink(path)

    keep_prog = set(os.listdir(prog))
    rows = []
    for w in workloads:
        keep = set(os.listdir(w.directory))
        # Warm-up, untimed: fills the page cache and checks both did the work.
        for argv, check in ((w.ours, w.check_ours), (w.peer, w.check_peer)):
            tidy(w.directory, keep, keep_prog)
            *_, status, out = run(timer, argv, w.directory, capture=True)
            problem = f"exit status {status}" if status else check(w.directory, out)
            if problem:
                sys.exit(f"compare: {' '.join(argv)} in {w.directory}: {problem}")
        ours, peer = [], []
        for i in range(runs):
            # Alternate which goes first, so a drift in the machine's load
            # touches both alike.
            order = ((w.ours, ours), (w.peer, peer)) if i % 2 == 0 else ((w.peer, peer), (w.ours, ours))
            for argv, into in order:
                tidy(w.directory, keep, keep_prog)
                cpu, wall, rss, status, _ = run(timer, argv, w.directory)
                if status:
                    sys.exit(f"compare: {' '.join(argv)} failed with status {status}")
                into.append((cpu, wall, rss))
        tidy(w.directory, keep, keep_prog)
        rows.append((w, ours, peer))
        print(f"  {w.title}: done", file=sys.stderr, flush=True)

    med = lambda xs, k: statistics.median(x[k] for x in xs)  # noqa: E731
    mib = lambda kib: f"{kib / 1024:.1f} MiB"  # noqa: E731
    print(f"Median of {runs} alternating runs each, page cache warm; ratio = NoltSV / peer (below 1: NoltSV faster).")
    print()
    print("| Work | Peer | CPU ratio | CPU ratio range | Wall ratio | CPU s ours / peer | Peak RSS ours | Peak RSS peer |")
    print("|---|---|---|---|---|---|---|---|")
    for w, ours, peer in rows:
        per_round = [o[0] / p[0] for o, p in zip(ours, peer) if p[0] > 0]
        print(f"| {w.title} | {w.peer_name} | {med(ours, 0) / med(peer, 0):.2f} | "
              f"{min(per_round):.2f} to {max(per_round):.2f} | {med(ours, 1) / med(peer, 1):.2f} | "
              f"{med(ours, 0):.3f} / {med(peer, 0):.3f} | {mib(max(o[2] for o in ours))} | {mib(max(p[2] for p in peer))} |")

    if crc_bench:
        out = subprocess.run([crc_bench, "--benchmark_filter=/65536$", "--benchmark_format=json",
                              f"--benchmark_repetitions={max(runs, 3)}", "--benchmark_report_aggregates_only=true"],
                             check=True, capture_output=True).stdout
        medians = {b["run_name"].split("/")[0]: b for b in json.loads(out)["benchmarks"]
                   if b.get("aggregate_name") == "median"}
        ours, zlib = medians["BM_NoltCrc32"], medians["BM_ZlibCrc32"]
        gbs = lambda b: b["bytes_per_second"] / 1e9  # noqa: E731
        print(f"| CRC-32 of a 64 KiB buffer ({gbs(ours):.2f} against {gbs(zlib):.2f} GB/s) | zlib crc32 | "
              f"{ours['cpu_time'] / zlib['cpu_time']:.2f} | | {ours['real_time'] / zlib['real_time']:.2f} | | | |")
    print()
    print("CPU ratio range: lowest and highest ratio of one run of ours to the peer's run beside it.")
    print("Peak RSS: the highest of the timed runs.")


if __name__ == "__main__":
    main()
