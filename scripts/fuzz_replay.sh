#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets with clang and runs every input kept in
# fuzz/corpus/<target>/ through its target once: findings fixed earlier
# stay fixed. Usage: fuzz_replay.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-fuzz}
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DNOLTSV_FUZZ=ON -DNOLTSV_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"

status=0
for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus=$root/fuzz/corpus/${name#fuzz_}
  if [ ! -d "$corpus" ]; then
    echo "$name: no corpus in fuzz/corpus/${name#fuzz_}" >&2
    status=1
    continue
  fi
  # -runs=0: every kept input once, no new ones; -timeout: an input that
  # hangs fails the replay instead of stalling it.
  if "$target" -runs=0 -timeout=60 "$corpus" >"$build/$name.log" 2>&1; then
    echo "$name: $(find "$corpus" -type f | wc -l) inputs replayed"
  else
    cat "$build/$name.log" >&2
    echo "$name: FAILED" >&2
    status=1
  fi
done
exit $status
