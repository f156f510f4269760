#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libraries that the Windows program links statically, for
# x86_64-w64-mingw32 with cmake/mingw-w64-x86_64.cmake, from Debian's own
# source packages, and prints the install prefix (include/, lib/*.a) on its
# last line. cmake/WindowsLibraries.cmake turns that prefix into targets.
# Usage: win-deps.sh DIR   (DIR holds the sources, the builds and the prefix)
#
#   libarchive  reads RAR 3.x/4.x, RAR 5 and 7z archives; built without any
#               crypto library (the program never decrypts), XML, iconv,
#               ACL/xattr, zstd or lz4
#   xz-utils    liblzma: libarchive's LZMA, LZMA2 and BCJ 7z coders
#   bzip2       libbz2: libarchive's BZip2 7z coder
#   (zlib       Debian's own libz-mingw-w64-dev: libarchive's Deflate coder)
#   libdeflate  the program's fast inflate and CRC-32 (decompression only)
#   expat       reads XML files
#   nettle      the MD5, SHA-1 and SHA-256 that DAT files give (its hashes
#               only: no public-key half, so no GMP; a fat build that picks
#               the processor's SHA instructions at run time)
#
# The sources come through apt-get from deb-src entries derived from the
# machine's own apt sources, in an apt configuration and state of DIR's own,
# so neither the system's apt state nor root is needed. The prefix is reused
# while the exact Debian source versions, the toolchain file, the mingw-w64
# packages and this script stay the same; any change builds it anew.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 DIR" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
self="$root/scripts/$(basename "$0")"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
mkdir -p "$1"
dir=$(cd "$1" && pwd)
jobs=$(nproc)

log() { echo "win-deps: $*" >&2; }
die() { log "$*"; exit 1; }
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }
# CPU seconds (user + system) of the commands run so far; unlike the wall
# time, it does not depend on what else the machine is doing. "times" must
# run in this shell: a subshell starts its own count.
cpu_file=$(mktemp)
trap 'rm -f "$cpu_file"' EXIT
cpu_now() { # VAR: sets VAR
  times >"$cpu_file"
  printf -v "$1" '%s' "$(awk 'NR == 2 { gsub(/s/, ""); split($1, u, "m"); split($2, s, "m")
                                         print u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$cpu_file")"
}
minus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a - b }'; }

# Runs a step quietly into its log; shows the log's end when it fails.
quiet() {
  local logfile=$1; shift
  if ! "$@" >>"$logfile" 2>&1 </dev/null; then
    tail -n 40 "$logfile" >&2
    die "failed: $* (whole log: $logfile)"
  fi
}

# Order matters: each library is built after those it links.
required=(bzip2 xz-utils libdeflate expat nettle libarchive)

# ---- apt: deb-src twins of the machine's own sources ----------------------
apt_dir=$dir/apt
mkdir -p "$apt_dir/etc/sources.list.d" "$apt_dir/state/lists/partial" "$apt_dir/cache/archives/partial"
system_list=/etc/apt/sources.list system_parts=/etc/apt/sources.list.d
eval "$(apt-config shell system_list Dir::Etc::SourceList/f system_parts Dir::Etc::SourceParts/d)"

# One-line entries: "deb [options] uri suite components" becomes "deb-src ...".
one_line_sources() {
  local f
  for f in "$system_list" "$system_parts"/*.list; do
    [ -f "$f" ] || continue
    sed -n -E 's/#.*//; s/^[[:space:]]*deb(-src)?[[:space:]]+/deb-src /p' "$f"
  done | sort -u
}

# deb822 stanzas: those of type deb (or deb-src) are kept as type deb-src,
# every other field as it is (Enabled: no still holds).
deb822_sources() {
  local f
  for f in "$system_parts"/*.sources; do
    [ -f "$f" ] || continue
    awk '
      function flush() { if (n && keep) { for (i = 1; i <= n; i++) print line[i]; print "" } n = 0; keep = 0 }
      /^[[:space:]]*$/ { flush(); next }
      /^#/ { next }
      tolower($0) ~ /^types:/ {
        types = " " substr($0, index($0, ":") + 1) " "
        if (types ~ /[[:space:]]deb(-src)?[[:space:]]/) { keep = 1; line[++n] = "Types: deb-src" }
        next
      }
      { line[++n] = $0 }
      END { flush() }' "$f"
  done
}

one_line_sources >"$apt_dir/etc/sources.list"
deb822_sources >"$apt_dir/etc/sources.list.d/derived.sources"
[ -s "$apt_dir/etc/sources.list" ] || [ -s "$apt_dir/etc/sources.list.d/derived.sources" ] ||
  die "no deb entries in $system_list or $system_parts to derive deb-src entries from"

apt_opts=(-q -o "Dir::Etc::SourceList=$apt_dir/etc/sources.list"
          -o "Dir::Etc::SourceParts=$apt_dir/etc/sources.list.d"
          -o "Dir::State=$apt_dir/state" -o "Dir::Cache=$apt_dir/cache"
          -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache=")
# As root apt hands downloads to the _apt user, who cannot write here.
[ "$(id -u)" -ne 0 ] || apt_opts+=(-o APT::Sandbox::User=root)

start=$(now)
if ! apt-get "${apt_opts[@]}" update >"$apt_dir/update.log" 2>&1 </dev/null; then
  compgen -G "$apt_dir/state/lists/*_Sources*" >/dev/null ||
    { cat "$apt_dir/update.log" >&2; die "apt-get update found no source index"; }
  log "apt-get update failed in part ($apt_dir/update.log); using the source indexes it has"
fi

# Every version of PKG that the indexes list, newest first.
versions_of() {
  local sorted=() v i placed
  while read -r v; do
    placed=0
    for i in "${!sorted[@]}"; do
      if dpkg --compare-versions "$v" gt "${sorted[$i]}"; then
        sorted=("${sorted[@]:0:i}" "$v" "${sorted[@]:i}")
        placed=1
        break
      fi
    done
    [ $placed -eq 1 ] || sorted+=("$v")
  done < <(apt-cache "${apt_opts[@]}" showsrc --only-source "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -u)
  [ ${#sorted[@]} -eq 0 ] || printf '%s\n' "${sorted[@]}"
}

# Downloads the newest version of PKG whose files the sources serve (a
# mirror may list a version before it serves its files); files already here
# are not fetched again. Prints the version.
downloads=$dir/downloads
mkdir -p "$downloads"
fetch() {
  local pkg=$1 v
  for v in $(versions_of "$pkg"); do
    if (cd "$downloads" && apt-get "${apt_opts[@]}" source --download-only --only-source "$pkg=$v") \
         >"$downloads/$pkg.log" 2>&1 </dev/null; then
      echo "$v"
      return 0
    fi
    log "$pkg $v: listed, but its files are not served ($(grep -m1 -o 'Failed to fetch.*' "$downloads/$pkg.log" || echo "see $downloads/$pkg.log"))"
  done
  return 1
}

declare -A version
for pkg in "${required[@]}"; do
  version[$pkg]=$(fetch "$pkg") || die "cannot fetch the source package $pkg"
done
log "sources resolved in $(since "$start") s"

# ---- cache -----------------------------------------------------------------
key_text=$(
  for pkg in "${required[@]}"; do echo "source $pkg ${version[$pkg]}"; done
  echo "toolchain-file $(sha256sum <"$toolchain" | cut -d' ' -f1)"
  dpkg-query -W -f='toolchain-package ${Package} ${Version}\n' gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev 2>/dev/null || true
  echo "script $(sha256sum <"$self" | cut -d' ' -f1)"
)
key=$(sha256sum <<<"$key_text" | cut -c1-16)
prefix=$dir/prefix-$key
if [ -f "$prefix/win-deps.key" ] && [ "$(cat "$prefix/win-deps.key")" = "$key_text" ]; then
  log "cached prefix reused ($(since "$start") s)"
  echo "$prefix"
  exit 0
fi
log "building $prefix from:"
sed 's/^/  /' <<<"$key_text" >&2

# ---- builds ----------------------------------------------------------------
work=$dir/work
stage=$prefix.partial
rm -rf "$work" "$dir"/prefix-*.partial
mkdir -p "$work" "$stage/include" "$stage/lib"

for pkg in "${required[@]}"; do
  v=${version[$pkg]#*:}
  quiet "$work/$pkg-unpack.log" dpkg-source -x "$downloads/${pkg}_$v.dsc" "$work/$pkg"
done

# No Wine for the configure checks: a check that runs a program would start
# Wine in the user's own prefix. The one such check (libarchive's) is
# answered below.
# -O2, as Debian builds these libraries (CMake's Release would use -O3).
toolchain_args=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_CROSSCOMPILING_EMULATOR= -DCMAKE_BUILD_TYPE=Release
                -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DBUILD_SHARED_LIBS=OFF -DCMAKE_INSTALL_PREFIX="$stage")

build_bzip2() {
  mkdir -p "$work/bzip2-cmake"
  cat >"$work/bzip2-cmake/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.13)
project(bz2 C)
set(src ${BZIP2_SOURCE_DIR})
add_library(bz2 STATIC ${src}/blocksort.c ${src}/huffman.c ${src}/crctable.c ${src}/randtable.c
            ${src}/compress.c ${src}/decompress.c ${src}/bzlib.c)
target_compile_definitions(bz2 PRIVATE _FILE_OFFSET_BITS=64)
install(TARGETS bz2 ARCHIVE DESTINATION lib)
install(FILES ${src}/bzlib.h DESTINATION include)
# libdeflate's Makefile takes the same compiler.
file(WRITE ${CMAKE_BINARY_DIR}/compilers "${CMAKE_C_COMPILER}\n${CMAKE_AR}\n")
EOF
  quiet "$work/bzip2.log" cmake -S "$work/bzip2-cmake" -B "$work/bzip2-build" "${toolchain_args[@]}" \
    -DBZIP2_SOURCE_DIR="$work/bzip2"
  quiet "$work/bzip2.log" cmake --build "$work/bzip2-build" -j"$jobs"
  quiet "$work/bzip2.log" cmake --install "$work/bzip2-build"
}

# liblzma alone: no xz or xzdec tools, no tests.
build_xz-utils() {
  quiet "$work/xz-utils.log" cmake -S "$work/xz-utils" -B "$work/xz-utils-build" "${toolchain_args[@]}" \
    -DBUILD_TESTING=OFF
  quiet "$work/xz-utils.log" cmake --build "$work/xz-utils-build" --target liblzma -j"$jobs"
  quiet "$work/xz-utils.log" cmake --install "$work/xz-utils-build" --component liblzma_Development
}

# libdeflate 1.14 has only a Makefile; it takes the compiler that CMake
# found for the toolchain file.
build_libdeflate() {
  local cc ar
  { read -r cc; read -r ar; } <"$work/bzip2-build/compilers"
  quiet "$work/libdeflate.log" make -C "$work/libdeflate" -j"$jobs" CC="$cc" AR="$ar" \
    DECOMPRESSION_ONLY=1 DISABLE_SHARED=1 libdeflatestatic.lib
  cp "$work/libdeflate/libdeflate.h" "$stage/include/"
  cp "$work/libdeflate/libdeflatestatic.lib" "$stage/lib/libdeflate.a"
}

# Debian's backport of the fix for CVE-2024-8176 tests "#if XML_DTD == 1",
# as Debian's own (autotools) build defines it; expat's CMake template
# defines XML_DTD empty, so it is given the value 1 here as well.
build_expat() {
  sed -i 's/^#cmakedefine XML_DTD$/#cmakedefine XML_DTD 1/' "$work/expat/expat/expat_config.h.cmake"
  quiet "$work/expat.log" cmake -S "$work/expat/expat" -B "$work/expat-build" "${toolchain_args[@]}" \
    -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF \
    -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_FUZZERS=OFF -DEXPAT_BUILD_PKGCONFIG=OFF
  quiet "$work/expat.log" cmake --build "$work/expat-build" -j"$jobs"
  quiet "$work/expat.log" cmake --install "$work/expat-build"
}

# nettle has only its autotools build, configured for the host the
# toolchain file names, with the compiler CMake found for it (m4 turns its
# assembly sources into the assembler's). Only the static library and the
# headers of its hashes are installed: no tools, tests or documentation.
build_nettle() {
  local cc ar
  { read -r cc; read -r ar; } <"$work/bzip2-build/compilers"
  (cd "$work/nettle" &&
    quiet "$work/nettle.log" ./configure --host=x86_64-w64-mingw32 --prefix="$stage" CC="$cc" AR="$ar" \
      CFLAGS="-O2" --disable-shared --enable-static --disable-public-key --disable-documentation \
      --disable-openssl --disable-gcov --enable-fat &&
    quiet "$work/nettle.log" make -j"$jobs" libnettle.a &&
    quiet "$work/nettle.log" make install-headers)
  cp "$work/nettle/libnettle.a" "$stage/lib/"
}

# Where the libraries built here are, for the find modules of the later
# builds (the toolchain file lets them search only the mingw-w64 root).
deps_args() {
  echo "-DBZIP2_INCLUDE_DIR=$stage/include"
  echo "-DBZIP2_LIBRARY_RELEASE=$stage/lib/libbz2.a"
  echo "-DLIBLZMA_INCLUDE_DIR=$stage/include"
  echo "-DLIBLZMA_LIBRARY=$stage/lib/liblzma.a"
  echo "-DCMAKE_C_FLAGS=-DLZMA_API_STATIC"
}

# Only the static library (its CMake build makes a DLL too otherwise); the
# program's own build links only the readers it registers. Debian's mingw
# zlib uses the C calling convention, not WINAPI: the check that would run
# a program to find that out is answered (a non-zero exit says "not WINAPI").
build_libarchive() {
  local -a deps
  mapfile -t deps < <(deps_args)
  quiet "$work/libarchive.log" cmake -S "$work/libarchive" -B "$work/libarchive-build" "${toolchain_args[@]}" \
    "${deps[@]}" -DENABLE_TEST=OFF -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_INSTALL=OFF \
    -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF -DENABLE_OPENSSL=OFF -DENABLE_CNG=OFF -DENABLE_LIBB2=OFF \
    -DENABLE_LZ4=OFF -DENABLE_LZO=OFF -DENABLE_ZSTD=OFF -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF \
    -DENABLE_PCREPOSIX=OFF -DENABLE_LIBGCC=OFF -DPOSIX_REGEX_LIB=NONE -DENABLE_XATTR=OFF -DENABLE_ACL=OFF -DENABLE_ICONV=OFF \
    -DENABLE_WERROR=OFF -DENABLE_LZMA=ON -DENABLE_BZip2=ON -DENABLE_ZLIB=ON -DZLIB_WINAPI_EXITCODE=1
  # A coder whose library was not found would be left out without a word.
  local have
  for have in HAVE_ZLIB_H HAVE_BZLIB_H HAVE_LZMA_H; do
    grep -q "^#define $have 1" "$work/libarchive-build/config.h" || die "libarchive: $have not found (see $work/libarchive.log)"
  done
  quiet "$work/libarchive.log" cmake --build "$work/libarchive-build" --target archive_static -j"$jobs"
  cp "$work/libarchive/libarchive/archive.h" "$work/libarchive/libarchive/archive_entry.h" "$stage/include/"
  cp "$work/libarchive-build/libarchive/libarchive_static.a" "$stage/lib/libarchive.a"
}

total=$(now)
cpu_now total_cpu
for pkg in "${required[@]}"; do
  t=$(now)
  cpu_now cpu_before
  "build_$pkg"
  cpu_now cpu_after
  log "$pkg ${version[$pkg]} built in $(since "$t") s ($(minus "$cpu_after" "$cpu_before") s of CPU)"
done
log "all built in $(since "$total") s ($(minus "$cpu_after" "$total_cpu") s of CPU)"

# Only what a static link needs stays: headers and archives.
rm -rf "$stage/bin" "$stage/share" "$stage/lib/pkgconfig" "$stage/lib/cmake"
echo "$key_text" >"$stage/win-deps.key"
for old in "$dir"/prefix-*; do
  [ "$old" = "$stage" ] || rm -rf "$old"
done
mv "$stage" "$prefix"
find "$work" -mindepth 1 -maxdepth 1 ! -name '*.log' -exec rm -rf {} +
echo "$prefix"
