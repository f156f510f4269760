#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds build-win/noltsv.exe, the Windows console program, with mingw-w64,
# installing what is missing first. The exe needs no DLL beside it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" win
# libarchive, libdeflate, expat and the libraries they need, built once
# from Debian's source packages and kept in build-win-deps/.
prefix=$("$root/scripts/win-deps.sh" "$root/build-win-deps" | tail -n 1)
cmake -S "$root" -B "$root/build-win" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DNOLTSV_TESTS=OFF -DWINLIB_PREFIX="$prefix" >/dev/null
cmake --build "$root/build-win" --target noltsv -j"$(nproc)"
