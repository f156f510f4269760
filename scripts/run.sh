#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds NoltSV if needed and runs it with the given command words in the
# directory this script is called from (the directory of your images).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" >&2
exec "$root/build/noltsv" "$@"
