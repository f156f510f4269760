#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that are missing.
# Usage: install-deps.sh build|package|win|test
#   build: the Linux program; package: the Debian package; win: the Windows
#   program (mingw-w64); test: everything scripts/test.sh needs.
set -euo pipefail

# libarchive decodes RAR 3.x/4.x members, RAR 5 and 7z archives, and
# libdeflate makes inflating and CRC-32 several times faster; the build
# leaves either out (with what it gives) when it is missing. nettle checks
# the hashes DAT files give.
packages=(cmake make g++ pkg-config zlib1g-dev libexpat1-dev nettle-dev libarchive-dev libdeflate-dev)
# dpkg-shlibdeps (dpkg-dev) and file find the package's dependencies.
package_tools=(dpkg-dev file zip unzip)
# mingw-w64 with the posix thread model (GoogleTest needs std::mutex) and
# zlib for Windows, linked statically; dpkg-dev (dpkg-source) unpacks the
# Debian source packages that scripts/win-deps.sh builds the other
# libraries from; m4 makes nettle's assembly sources.
windows=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev dpkg-dev m4)
case "${1:-build}" in
  package) packages+=("${package_tools[@]}") ;;
  win)
    packages=(cmake make "${windows[@]}")
    ;;
  test)
    # GoogleTest for the tests (its sources also build the Windows one);
    # Info-ZIP zip, 7zip (7zz), unar and python3 write and check the
    # archives the tests use; mandoc checks the man page and lintian the
    # Debian package; clang builds the fuzz targets; Wine runs the Windows
    # tests.
    packages+=(libgtest-dev libgmock-dev googletest zip 7zip unar python3 mandoc lintian "${package_tools[@]}" clang
               libclang-rt-14-dev "${windows[@]}" wine wine64)
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${missing[@]}" </dev/null
