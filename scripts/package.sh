#!/usr/bin/env bash
# Builds the Debian package noltsv_VERSION_ARCH.deb in build-package/:
# a Release build whose program keeps its files in ~/.config/noltsv/.
# Extra arguments go to the CMake configuration. Prints the package's path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-package"
"$root/scripts/install-deps.sh" package
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DNOLTSV_HOME=user -DNOLTSV_TESTS=OFF "$@" >/dev/null
cmake --build "$build" --target noltsv -j"$(nproc)" >&2
log=$(cd "$build" && cpack -G DEB -C Release)
echo "$log" >&2
sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' <<<"$log"
