#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and runs every test: once in the Release configuration that
# scripts/build.sh gives the program, once under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the checks of the Debian package, every
# kept fuzz input through its target, and the Windows build (mingw-w64,
# with its libraries built from Debian's source packages) under Wine.
# Installs what is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" test
jobs=$(nproc)
toolchain="$root/cmake/mingw-w64-x86_64.cmake"

phase() {
  local name=$1 start=$SECONDS; shift
  "$@"
  echo "== $name: $((SECONDS - start)) s"
}

# run_suite DIR [ctest -E regex] cmake-options...
run_suite() {
  local dir=$1 exclude=$2; shift 2
  cmake -S "$root" -B "$dir" -DNOLTSV_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" ${exclude:+-E "$exclude"}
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
  setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env \
    "$dir/tests/e2e_tests" --gtest_filter='NoltsvHome.ThatCannotBeMadeOrWrittenIsNamedOnce' \
    2>&1 | tee "$dir/unprivileged-e2e.log"
  grep -q '^\[  PASSED  \] 1 test\.$' "$dir/unprivileged-e2e.log"
}

# GoogleTest for Windows, built once from Debian's sources with the same
# toolchain and kept in the build directory.
build_windows_gtest() {
  local dir=$1
  [ -f "$dir/googletest/lib/cmake/GTest/GTestConfig.cmake" ] && return 0
  cmake -S /usr/src/googletest -B "$dir/googletest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$dir/googletest" >/dev/null
  cmake --build "$dir/googletest-build" -j"$jobs" >/dev/null
  cmake --install "$dir/googletest-build" >/dev/null
}

# A Wine prefix of the suite's own, made once; no Mono or Gecko prompts.
make_wine_prefix() {
  [ -f "$WINEPREFIX/system.reg" ] && return 0
  wineboot --init >/dev/null 2>&1 </dev/null
  wineserver --wait
}

# libarchive, libdeflate, expat and what they need, from Debian's source
# packages, built once and kept in build-win-deps/ (the package's Windows
# release uses the same).
build_windows_libraries() {
  local dir=$1
  "$root/scripts/win-deps.sh" "$root/build-win-deps" >"$dir/win-deps.prefix"
}

run_windows_suite() {
  local dir=$1
  export WINEPREFIX="$dir/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$dir"
  phase "GoogleTest for Windows" build_windows_gtest "$dir"
  phase "Windows libraries" build_windows_libraries "$dir"
  phase "Windows build" run_build_windows "$dir"
  phase "Wine prefix" make_wine_prefix
  # One wineserver for the whole run, stopped however the run ends. The
  # prefix's services start here, so that none of them holds a pipe of
  # ctest's open.
  wineserver --persistent
  trap 'wineserver --kill' EXIT
  wine cmd /c exit >/dev/null 2>&1 </dev/null
  phase "Windows tests under Wine" ctest --test-dir "$dir" --output-on-failure -j"$jobs"
  wineserver --kill
  trap - EXIT
}

run_build_windows() {
  local dir=$1
  cmake -S "$root" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DNOLTSV_WERROR=ON \
    -DGTest_DIR="$dir/googletest/lib/cmake/GTest" -DWINLIB_PREFIX="$(tail -n 1 "$dir/win-deps.prefix")" \
    -DNOLTSV_ARCHIVER_CACHE="$root/build-tests/archiver-cache" >/dev/null
  cmake --build "$dir" -j"$jobs"
}

# The zip runs' fault cases take over a third of the sanitizer suite's time,
# deflating every image at level 9 for each of a thousand fault points; the
# release and Windows suites run them, and the sanitizers see the zip runs'
# code in their end-to-end, unit and kill tests.
sanitizer_exclude='FaultTable\..*/zip(_inplace|_collect)?_'

phase "Linux suite" run_suite "$root/build-tests" "" -DCMAKE_BUILD_TYPE=Release
phase "Permission tests as nobody" run_unprivileged "$root/build-tests"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  phase "Sanitizer suite" run_suite "$root/build-sanitize" "$sanitizer_exclude" -DNOLTSV_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
phase "Package checks" "$root/scripts/test_package.sh"
phase "Fuzz corpus replay" "$root/scripts/fuzz_replay.sh"
phase "Windows suite" run_windows_suite "$root/build-win-tests"
