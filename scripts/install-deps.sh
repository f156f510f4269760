#!/usr/bin/env bash
# Installs the Debian packages that are missing. Usage: install-deps.sh build|test
set -euo pipefail

# libdeflate is optional (CMake leaves it out when missing) but makes
# inflating and CRC-32 several times faster.
packages=(cmake make g++ pkg-config zlib1g-dev libdeflate-dev)
if [ "${1:-build}" = test ]; then
  # GoogleTest for the tests; Info-ZIP zip, unar and python3 write and
  # check the archives the tests use.
  packages+=(libgtest-dev libgmock-dev googletest zip unar python3)
fi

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
