#!/usr/bin/env bash
# Installs the Debian packages that are missing.
# Usage: install-deps.sh build|package|test
set -euo pipefail

# libarchive decodes RAR 3.x/4.x members, RAR 5 and 7z archives; the build
# leaves it out (and those archives unread) when it is missing.
packages=(cmake make g++ zlib1g-dev libarchive-dev pkg-config)
# dpkg-shlibdeps (dpkg-dev) and file find the package's dependencies.
package_tools=(dpkg-dev file)
case "${1:-build}" in
  package) packages+=("${package_tools[@]}") ;;
  test)
    # GoogleTest for the tests; Info-ZIP zip, 7zip (7zz), unar and python3
    # write and check the archives the tests use; mandoc checks the man
    # page and lintian the Debian package.
    packages+=(libgtest-dev libgmock-dev googletest zip 7zip unar python3 mandoc lintian "${package_tools[@]}")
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
