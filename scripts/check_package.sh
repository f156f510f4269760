#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# One check of the Debian package that scripts/package.sh built; the
# package tests of CMake (NOLTSV_PACKAGE_TESTS) call it, one check each.
# Usage: check_package.sh CHECK PACKAGE SOURCE_DIR BUILD_DIR VERSION_TEXT
#   lintian   lintian reports no errors
#   contents  the package holds exactly the installed files, as in doc/
#   install   `cmake --install` puts the installed files under a prefix
#   run       unpacked, `list` works for an unprivileged user with a fresh HOME
#   home      ... and NoltSV.db, with NoltSV.rec, lands in ~/.config/noltsv/ (mode 0700)
#   windows   PACKAGE is the Windows release zip: noltsv.exe, importing only
#             Windows system DLLs, the example NoltInfo.cfg, the read-me, the
#             licence and the notices, those as in doc/ with CR LF line ends
#   notices   PACKAGE is the Windows release zip again: every library linked
#             into noltsv.exe has its notice there, naming the version linked,
#             and every notice is of a library linked; the Debian package's
#             program links nothing of another project statically but the
#             start-up code whose licences ask no notice
set -euo pipefail
check=$1 deb=$2 src=$3 build=$4 version=$5

work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# Compares a text with what was expected, showing both when they differ.
expect_eq() {
  local what=$1 got=$2 want=$3
  [ "$got" = "$want" ] || fail "$what"$'\n'"--- got:"$'\n'"$got"$'\n'"--- expected:"$'\n'"$want"
}

[ -f "$deb" ] || fail "no package $deb (run scripts/package.sh first)"

# The file as doc/ holds it, with CR LF line ends.
crlf_of() { sed 's/$/\r/' "$1"; }

installed_files="usr/bin/noltsv
usr/share/bash-completion/completions/noltsv
usr/share/doc/noltsv/changelog.gz
usr/share/doc/noltsv/copyright
usr/share/doc/noltsv/examples/NoltInfo.cfg
usr/share/man/man1/noltsv.1.gz"

# Runs the unpacked program as nobody (when we are root; else as
# ourselves, who are unprivileged already) with nothing of our environment
# but a fresh HOME, in a directory holding one known image.
run_list() {
  dpkg-deb -x "$deb" "$work/root"
  # As installed, the program's own directory is not the user's to write.
  chmod -R a-w "$work/root"
  mkdir "$work/home" "$work/images"
  python3 - "$work/images/alien.bin" <<'EOF'
import struct, sys, zlib
# An image whose CRC-32 is that of "Alien (199x) (Supervision)": the last
# four bytes undo the CRC of the rest.
data = bytes(i * 7 & 255 for i in range(32764))
r = 0x8dbb2c53 ^ 0xFFFFFFFF
for _ in range(32):
    r = (((r ^ 0xEDB88320) << 1) | 1) & 0xFFFFFFFF if r & 0x80000000 else r << 1 & 0xFFFFFFFF
open(sys.argv[1], "wb").write(data + struct.pack("<I", r ^ zlib.crc32(data) ^ 0xFFFFFFFF))
EOF
  local as_user=()
  if [ "$(id -u)" -eq 0 ]; then
    chmod 755 "$work"
    chown nobody: "$work/home" "$work/images"
    as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
  fi
  find "$work/root" | sort >"$work/root-before"
  (cd "$work/images" &&
    "${as_user[@]}" env -i HOME="$work/home" NOLTSV_FALLBACK="$work/fallback" PATH=/usr/bin:/bin "$work/root/usr/bin/noltsv" list \
      </dev/null >"$work/out" 2>"$work/err") || fail "noltsv list exited with status $?"
}

# The files a program was linked from, one path a line, read from its link
# map: each archive that gave a member, and each object loaded whole.
linked_inputs() {
  python3 - "$1" <<'EOF'
import os, re, sys
inside = False
found = set()
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    if line.startswith("Archive member included to satisfy reference by file"):
        inside = True
    elif inside and re.match(r"(As-needed library|Discarded input|Allocating common|Memory Configuration)", line):
        inside = False
    elif inside and (m := re.match(r"(\S+?\.a)\(", line)):
        found.add(os.path.normpath(m.group(1)))
    elif m := re.match(r"LOAD (\S+\.o)$", line.rstrip("\n")):
        found.add(os.path.normpath(m.group(1)))
for path in sorted(found):
    print(path)
EOF
}

# Debian's version without epoch, revision or repack suffix: 1.2.13+dfsg-1
# gives 1.2.13.
upstream_version() { sed -E 's/^[0-9]+://; s/-[^-]*$//; s/[+~].*$//' <<<"$1"; }

# The notice (a file of doc/licenses/ without .txt) and the version of the
# library a linked file belongs to, as "NOTICE VERSION"; nothing when it is
# of the program's own build.
notice_of() {
  local path=$1 prefix name source package notice version
  case $path in /*) ;; *) return 0 ;; esac
  prefix=$(dirname "$(dirname "$path")")
  name=$(basename "$path")
  if [ -f "$prefix/win-deps.key" ]; then
    # Built by scripts/win-deps.sh from this Debian source package.
    case $name in
      libarchive.a) source=libarchive notice=libarchive ;;
      libdeflate.a) source=libdeflate notice=libdeflate ;;
      libexpat.a) source=expat notice=expat ;;
      liblzma.a) source=xz-utils notice=xz ;;
      libbz2.a) source=bzip2 notice=bzip2 ;;
      libnettle.a) source=nettle notice=nettle ;;
      *) fail "$path: no notice is known for this library" ;;
    esac
    version=$(awk -v s="$source" '$1 == "source" && $2 == s { print $3 }' "$prefix/win-deps.key")
  else
    package=$(dpkg -S "$(realpath "$path")" 2>/dev/null | cut -d: -f1) || fail "$path: no package holds it"
    case $package in
      libz-mingw-w64-dev) notice=zlib ;;
      mingw-w64-x86-64-dev) notice=mingw-w64 ;;
      gcc-mingw-w64-x86-64-posix | g++-mingw-w64-x86-64-posix) notice=gcc-runtime ;;
      *) fail "$path (of $package): no notice is known for this library" ;;
    esac
    version=$(dpkg-query -W -f '${Version}' "$package")
  fi
  [ -n "$version" ] || fail "$path: its version is unknown"
  echo "$notice $(upstream_version "$version")"
}

case $check in
  lintian)
    out=$(lintian --fail-on error "$deb" 2>&1) || fail "lintian:"$'\n'"$out"
    ! grep '^E: ' <<<"$out" || fail "lintian reports errors"
    echo "$out"
    ;;

  contents)
    files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | sort)
    expect_eq "files of the package" "$files" "$installed_files"
    dpkg-deb -x "$deb" "$work/root"
    share="$work/root/usr/share"
    zcmp "$share/man/man1/noltsv.1.gz" "$src/doc/noltsv.1" || fail "man page differs from doc/noltsv.1"
    cmp "$share/bash-completion/completions/noltsv" "$src/doc/noltsv.bash-completion" || fail "completion differs"
    cmp "$share/doc/noltsv/examples/NoltInfo.cfg" "$src/doc/NoltInfo.cfg" || fail "example differs"
    [ -x "$work/root/usr/bin/noltsv" ] || fail "usr/bin/noltsv is not executable"
    # The program opens libarchive only when an archive needs it, so the
    # package has to name it itself.
    depends=$(dpkg-deb -f "$deb" Depends)
    [[ ", $depends" =~ ,\ libarchive[0-9]+[a-z0-9]*\ \(\>=\ [0-9] ]] || fail "Depends ($depends) does not name libarchive"
    ;;

  install)
    DESTDIR="$work/dest" cmake --install "$build" --prefix /opt/noltsv >/dev/null
    files=$(cd "$work/dest/opt/noltsv" && find . -type f | sed 's|^\./||' | sort)
    expect_eq "files of cmake --install" "$files" "bin/noltsv
share/bash-completion/completions/noltsv
share/doc/noltsv/changelog
share/doc/noltsv/copyright
share/doc/noltsv/examples/NoltInfo.cfg
share/man/man1/noltsv.1"
    cmp "$work/dest/opt/noltsv/share/man/man1/noltsv.1" "$src/doc/noltsv.1" || fail "man page differs"
    ;;

  run)
    run_list
    home="$work/home/.config/noltsv/"
    expect_eq "standard output" "$(cat "$work/out")" "Cannot open ${home}NoltInfo.cfg Using Defaults
Unable to open NoltSV.db

Stats: 32 entries, 0 redumps, 0 hacks/trainers, 0 bad/overdumps
Scanning ./*.bin.sv
You are missing 31 of 32 known Watara Supervision ($version) ROMS

You have 1 of 32 known Watara Supervision ($version) ROMS"
    expect_eq "standard error" "$(cat "$work/err")" "NoltSV: Supervision ROM organiser, free software by its makers V $version
*Use at your own risk: keep a backup of your collection*"
    expect_eq "have list" "$(cat "$work/images/SVHave.txt")" " You have 1 of 32 known Watara Supervision ($version) ROMS

Alien (199x) (Supervision)"
    expect_eq "images directory" "$(ls "$work/images")" "SVHave.txt
SVMiss.txt
alien.bin"
    expect_eq "unpacked package after the run" "$(find "$work/root" | sort)" "$(cat "$work/root-before")"
    ;;

  home)
    run_list
    expect_eq "files in the fresh HOME" "$(cd "$work/home" && find . | sort)" ".
./.config
./.config/noltsv
./.config/noltsv/NoltSV.db
./.config/noltsv/NoltSV.rec"
    expect_eq "mode of ~/.config/noltsv" "$(stat -c %a "$work/home/.config/noltsv")" 700
    ;;

  windows)
    expect_eq "files of the Windows release" "$(unzip -Z1 "$deb" | LC_ALL=C sort)" "$(
      printf '%s\n' LICENSE.txt NoltInfo.cfg README.txt
      cd "$src/doc" && ls licenses/*.txt
      echo noltsv.exe
    )"
    unzip -q "$deb" -d "$work/win"
    cmp "$work/win/NoltInfo.cfg" <(crlf_of "$src/doc/NoltInfo.cfg") || fail "NoltInfo.cfg is not doc/NoltInfo.cfg with CR LF"
    cmp "$work/win/README.txt" <(crlf_of "$src/doc/README-windows.txt") || fail "README.txt is not doc/README-windows.txt with CR LF"
    cmp "$work/win/LICENSE.txt" <(crlf_of "$src/LICENSE") || fail "LICENSE.txt is not LICENSE with CR LF"
    for notice in "$src"/doc/licenses/*.txt; do
      cmp "$work/win/licenses/$(basename "$notice")" <(crlf_of "$notice") ||
        fail "licenses/$(basename "$notice") is not doc/licenses/ with CR LF"
    done
    file "$work/win/noltsv.exe" | grep -q 'PE32+ executable (console) x86-64' || fail "noltsv.exe is not a 64-bit Windows console program"
    cmake -DCHECK=imports -DOBJDUMP=x86_64-w64-mingw32-objdump -DEXE="$work/win/noltsv.exe" \
      -P "$src/cmake/check-exe.cmake" >/dev/null || fail "noltsv.exe imports a DLL that Windows does not provide"
    ;;

  notices)
    # The Debian package: the program's own libraries, and start-up code and
    # helpers whose licences waive notices for the programs linked with them
    # (GCC's runtime library exception, glibc's exception for its objects).
    while read -r path; do
      case $(basename "$path") in
        libnoltsv_*.a | Scrt1.o | crt1.o | crti.o | crtn.o | crtbeginS.o | crtendS.o | libgcc.a | libc_nonshared.a) ;;
        *) case $path in /*) fail "the Debian package's program links $path statically, and carries no notice for it" ;; esac ;;
      esac
    done < <(linked_inputs "$build/noltsv.map")

    # The Windows release: its exe is the one whose link map is read here.
    unzip -q "$deb" -d "$work/win"
    cmp "$work/win/noltsv.exe" "$build-win/noltsv.exe" || fail "the release's noltsv.exe is not $build-win/noltsv.exe"
    linked_inputs "$build-win/noltsv.exe.map" >"$work/inputs"
    grep -q '/libarchive\.a$' "$work/inputs" || fail "$build-win/noltsv.exe.map names no libarchive.a"
    : >"$work/wanted"
    while read -r path; do
      notice_of "$path" >>"$work/wanted"
    done <"$work/inputs"
    sort -u "$work/wanted" -o "$work/wanted"
    while read -r notice version; do
      file="$work/win/licenses/$notice.txt"
      [ -f "$file" ] || fail "noltsv.exe links $notice $version, and the release has no licenses/$notice.txt"
      first=$(head -n 1 "$file" | tr -d '\r')
      [ "${first##* }" = "$version" ] || fail "licenses/$notice.txt is of version ${first##* }, and noltsv.exe links $version"
    done <"$work/wanted"
    expect_eq "notices of the Windows release" "$(cd "$work/win/licenses" && ls | sed 's/\.txt$//')" \
      "$(cut -d' ' -f1 "$work/wanted" | sort -u)"
    cat "$work/wanted"
    ;;

  *) fail "unknown check $check" ;;
esac
echo "ok: $check"
