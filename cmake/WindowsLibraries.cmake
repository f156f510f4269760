# SPDX-License-Identifier: MIT
# The static libraries of the Windows cross-build, as IMPORTED targets.
# scripts/win-deps.sh DIR builds them from Debian's source packages and
# prints their prefix; set WINLIB_PREFIX to it, then include this module
# (only when cross-building for Windows with cmake/mingw-w64-x86_64.cmake):
#
#   winlib::archive  libarchive: the RAR 3.x/4.x, RAR 5 and 7z readers.
#                    Defines LIBARCHIVE_STATIC; brings winlib::lzma,
#                    winlib::bz2, zlib (ZLIB::ZLIB) and advapi32 (its
#                    random numbers and digests use CryptoAPI) along.
#                    On Windows archive_entry_pathname_utf8() gives NULL for
#                    a name that the ANSI code page cannot hold;
#                    archive_entry_pathname_w() still has it.
#   winlib::lzma     liblzma (libarchive's LZMA, LZMA2 and BCJ coders).
#                    Defines LZMA_API_STATIC.
#   winlib::bz2      libbz2 (libarchive's BZip2 coder).
#   winlib::deflate  libdeflate, decompression and CRC-32 only (no
#                    compressor is built).
#   winlib::expat    expat. Defines XML_STATIC.
#   winlib::nettle   nettle's hashes (MD5, SHA-1, SHA-256), without its
#                    public-key half (no GMP).
#
# Every define above is one that the library's header needs to declare its
# functions without __declspec(dllimport). The exe links -static (see the
# toolchain file), so it still imports only Windows system DLLs.
include_guard(GLOBAL)

if(NOT WINLIB_PREFIX)
  message(FATAL_ERROR "WindowsLibraries: set WINLIB_PREFIX to the prefix that scripts/win-deps.sh printed")
endif()
if(NOT EXISTS "${WINLIB_PREFIX}/win-deps.key")
  message(FATAL_ERROR "WindowsLibraries: ${WINLIB_PREFIX} is not a prefix made by scripts/win-deps.sh")
endif()

# zlib is Debian's libz-mingw-w64-dev, which the toolchain file pins.
find_package(ZLIB REQUIRED)

function(_winlib_add name file)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "DEFINES;LINKS")
  set(path "${WINLIB_PREFIX}/lib/${file}")
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "WindowsLibraries: ${path} is missing")
  endif()
  add_library(winlib::${name} STATIC IMPORTED GLOBAL)
  set_target_properties(winlib::${name} PROPERTIES
    IMPORTED_LOCATION "${path}"
    IMPORTED_LINK_INTERFACE_LANGUAGES C
    INTERFACE_INCLUDE_DIRECTORIES "${WINLIB_PREFIX}/include"
    INTERFACE_COMPILE_DEFINITIONS "${arg_DEFINES}"
    INTERFACE_LINK_LIBRARIES "${arg_LINKS}")
endfunction()

_winlib_add(lzma liblzma.a DEFINES LZMA_API_STATIC)
_winlib_add(bz2 libbz2.a)
_winlib_add(archive libarchive.a DEFINES LIBARCHIVE_STATIC
            LINKS winlib::lzma winlib::bz2 ZLIB::ZLIB advapi32)
_winlib_add(deflate libdeflate.a)
_winlib_add(expat libexpat.a DEFINES XML_STATIC)
_winlib_add(nettle libnettle.a)
