#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the releases in build-package/ and prints their paths:
# - the Debian package noltsv_VERSION_ARCH.deb, a Release build whose
#   program keeps its files in ~/.config/noltsv/;
# - the Windows release noltsv_VERSION_windows-x64.zip: noltsv.exe, the
#   example NoltInfo.cfg, a short read-me, the licence and the notices of
#   the libraries linked into the exe (licenses/), the text files with CR LF
#   line ends (its libraries built once from Debian's source packages, kept in
#   build-win-deps/).
# Extra arguments go to the CMake configuration of the Debian package.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-package"
"$root/scripts/install-deps.sh" package
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DNOLTSV_HOME=user -DNOLTSV_TESTS=OFF "$@" >/dev/null
cmake --build "$build" --target noltsv -j"$(nproc)" >&2
log=$(cd "$build" && cpack -G DEB -C Release)
echo "$log" >&2
sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' <<<"$log"

"$root/scripts/install-deps.sh" win
prefix=$("$root/scripts/win-deps.sh" "$root/build-win-deps" | tail -n 1)
cmake -S "$root" -B "$build-win" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DNOLTSV_TESTS=OFF -DWINLIB_PREFIX="$prefix" >/dev/null
cmake --build "$build-win" --target noltsv -j"$(nproc)" >&2
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
zip="$build/noltsv_${version}_windows-x64.zip"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp "$build-win/noltsv.exe" "$stage/noltsv.exe"
sed 's/$/\r/' "$root/doc/NoltInfo.cfg" >"$stage/NoltInfo.cfg"
sed 's/$/\r/' "$root/doc/README-windows.txt" >"$stage/README.txt"
sed 's/$/\r/' "$root/LICENSE" >"$stage/LICENSE.txt"
mkdir "$stage/licenses"
for notice in "$root"/doc/licenses/*.txt; do
  sed 's/$/\r/' "$notice" >"$stage/licenses/$(basename "$notice")"
done
rm -f "$zip"
(cd "$stage" && zip -X -q "$zip" noltsv.exe README.txt NoltInfo.cfg LICENSE.txt licenses/*.txt)
echo "$zip"
