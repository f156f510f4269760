#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package (reusing build-package/) and runs its checks:
# lintian, its contents, the install rules, a run by an unprivileged user.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" test
"$root/scripts/package.sh" -DNOLTSV_PACKAGE_TESTS=ON >/dev/null
ctest --test-dir "$root/build-package" --output-on-failure
