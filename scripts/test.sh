#!/usr/bin/env bash
# Builds and runs every test: once in the Release configuration that
# scripts/build.sh gives the program, once under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the checks of the Debian package.
# Installs what is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" test
jobs=$(nproc)

run_suite() {
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -DNOLTSV_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs"
}

run_suite "$root/build-tests" -DCMAKE_BUILD_TYPE=Release
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite "$root/build-sanitize" -DNOLTSV_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
"$root/scripts/test_package.sh"
