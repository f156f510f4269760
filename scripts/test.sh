#!/usr/bin/env bash
# Builds and runs every test: once in the Release configuration that
# scripts/build.sh gives the program, once under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the checks of the Debian package, and
# every kept fuzz input through its target. Installs what is missing.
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

# Tests of permissions skip as root (they do not bind it); run as root, they
# run again as an unprivileged user instead.
run_unprivileged() {
  local dir=$1
  [ "$(id -u)" -eq 0 ] || return 0
  echo "Running the permission tests as nobody"
  setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env \
    "$dir/tests/organise_tests" \
    --gtest_filter='RenameImage.UnwritableDirectoryDeniesMovesAndDupes:TargetDirs.UnwritableStartDirectory' \
    2>&1 | tee "$dir/unprivileged.log"
  grep -q '^\[  PASSED  \] 2 tests\.$' "$dir/unprivileged.log"
}

run_suite "$root/build-tests" -DCMAKE_BUILD_TYPE=Release
run_unprivileged "$root/build-tests"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite "$root/build-sanitize" -DNOLTSV_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
"$root/scripts/test_package.sh"
"$root/scripts/fuzz_replay.sh"
