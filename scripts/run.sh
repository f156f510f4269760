#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds NoltSV if needed and runs it with the given command words in the
# directory this script is called from (the directory of your images).
# The build says nothing when nothing changes: only what it rebuilds, and
# its errors, reach standard error.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" 2>&1 | { grep -v -E '^\[ *[0-9]+%\] Built target ' || true; } >&2
exec "$root/build/noltsv" "$@"
