#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds build/noltsv, installing what is missing first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" build
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DNOLTSV_TESTS=OFF >/dev/null
cmake --build "$root/build" --target noltsv -j"$(nproc)"
