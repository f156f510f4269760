# SPDX-License-Identifier: MIT
# The libraries the program uses, found once for every layer:
#   ZLIB::ZLIB                  always
#   NOLTSV_EXPAT_TARGET         expat, always: it reads XML DAT files
#   NOLTSV_NETTLE_TARGET        nettle, always: the MD5, SHA-1 and SHA-256 a DAT
#                               gives are checked with it
#   NOLTSV_LIBDEFLATE_TARGET    libdeflate, when found (inflating and CRC-32s)
#   NOLTSV_LIBARCHIVE_TARGET    libarchive, when found: on Linux its headers only,
#                               the library being opened at run time by
#                               NOLTSV_LIBARCHIVE_SONAME (NOLTSV_LIBARCHIVE_FILE is
#                               the file found); linked in where
#                               NOLTSV_LIBARCHIVE_STATIC is set
#
# The Windows cross-build takes libarchive and libdeflate from the static
# prefix that scripts/win-deps.sh builds (WINLIB_PREFIX); without one it
# goes without them.

find_package(ZLIB REQUIRED)

set(NOLTSV_LIBARCHIVE_STATIC OFF)
if(WIN32 AND CMAKE_CROSSCOMPILING)
  set(WINLIB_PREFIX "" CACHE PATH "Prefix of the Windows libraries that scripts/win-deps.sh built")
  if(WINLIB_PREFIX)
    include(${CMAKE_CURRENT_LIST_DIR}/WindowsLibraries.cmake)
  else()
    message(STATUS "WINLIB_PREFIX not set: the Windows program goes without libarchive and libdeflate")
  endif()
endif()

if(TARGET winlib::expat)
  set(NOLTSV_EXPAT_TARGET winlib::expat)
else()
  find_package(EXPAT REQUIRED)
  set(NOLTSV_EXPAT_TARGET EXPAT::EXPAT)
endif()

# nettle hashes the images whose CRC and size a DAT's entry has. Its fat
# build picks the processor's SHA instructions at run time.
if(TARGET winlib::nettle)
  set(NOLTSV_NETTLE_TARGET winlib::nettle)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(NETTLE REQUIRED IMPORTED_TARGET nettle)
  set(NOLTSV_NETTLE_TARGET PkgConfig::NETTLE)
endif()

# libarchive decodes what our own readers do not. Without it the program
# reads what it always read.
set(NOLTSV_LIBARCHIVE_TARGET "")
if(NOLTSV_LIBARCHIVE AND TARGET winlib::archive)
  set(NOLTSV_LIBARCHIVE_TARGET winlib::archive)
  set(NOLTSV_LIBARCHIVE_STATIC ON)
  message(STATUS "libarchive: linked in from ${WINLIB_PREFIX}: RAR 3.x/4.x members, RAR 5 and 7z archives are read")
elseif(NOLTSV_LIBARCHIVE)
  # pkg-config would describe the build machine's library when cross-building.
  if(NOT CMAKE_CROSSCOMPILING)
    find_package(PkgConfig QUIET)
  endif()
  if(PKG_CONFIG_FOUND AND NOT CMAKE_CROSSCOMPILING)
    pkg_check_modules(LIBARCHIVE QUIET IMPORTED_TARGET libarchive)
    if(TARGET PkgConfig::LIBARCHIVE)
      set(NOLTSV_LIBARCHIVE_TARGET PkgConfig::LIBARCHIVE)
    endif()
  endif()
  if(NOT NOLTSV_LIBARCHIVE_TARGET)
    find_package(LibArchive QUIET)
    if(LibArchive_FOUND)
      set(NOLTSV_LIBARCHIVE_TARGET LibArchive::LibArchive)
    endif()
  endif()
  if(NOLTSV_LIBARCHIVE_TARGET)
    # The program opens the library by its versioned name on first use.
    if(LIBARCHIVE_LINK_LIBRARIES)
      list(GET LIBARCHIVE_LINK_LIBRARIES 0 libarchive_file)
    else()
      set(libarchive_file "${LibArchive_LIBRARIES}")
    endif()
    get_filename_component(NOLTSV_LIBARCHIVE_FILE "${libarchive_file}" REALPATH)
    get_filename_component(libarchive_file "${NOLTSV_LIBARCHIVE_FILE}" NAME)
    if(libarchive_file MATCHES "^(lib[^.]+\\.so\\.[0-9]+)")
      set(NOLTSV_LIBARCHIVE_SONAME "${CMAKE_MATCH_1}")
    else()
      message(FATAL_ERROR "libarchive: cannot tell the versioned name of ${libarchive_file}")
    endif()
    message(STATUS "libarchive found (${NOLTSV_LIBARCHIVE_SONAME}, opened when first needed): RAR 3.x/4.x members, RAR 5 and 7z archives are read")
  else()
    message(STATUS "libarchive not found: RAR 3.x/4.x members, RAR 5 and 7z archives are left out")
  endif()
else()
  message(STATUS "libarchive left out (NOLTSV_LIBARCHIVE=OFF): RAR 3.x/4.x members, RAR 5 and 7z archives are not read")
endif()

# libdeflate is optional: without it zlib does all the inflating and the
# CRC-32s, with the same results.
set(NOLTSV_LIBDEFLATE_TARGET "")
if(NOLTSV_LIBDEFLATE AND TARGET winlib::deflate)
  set(NOLTSV_LIBDEFLATE_TARGET winlib::deflate)
elseif(NOLTSV_LIBDEFLATE)
  # pkg-config would describe the build machine's library when cross-building;
  # find_library honours the toolchain's search roots.
  if(NOT CMAKE_CROSSCOMPILING)
    find_package(PkgConfig QUIET)
    if(PKG_CONFIG_FOUND)
      pkg_check_modules(LIBDEFLATE QUIET IMPORTED_TARGET libdeflate)
      if(LIBDEFLATE_FOUND)
        set(NOLTSV_LIBDEFLATE_TARGET PkgConfig::LIBDEFLATE)
      endif()
    endif()
  endif()
  if(NOT NOLTSV_LIBDEFLATE_TARGET)
    find_path(LIBDEFLATE_INCLUDE_DIR libdeflate.h)
    find_library(LIBDEFLATE_LIBRARY deflate)
    if(LIBDEFLATE_INCLUDE_DIR AND LIBDEFLATE_LIBRARY)
      add_library(noltsv_libdeflate INTERFACE)
      target_include_directories(noltsv_libdeflate INTERFACE ${LIBDEFLATE_INCLUDE_DIR})
      target_link_libraries(noltsv_libdeflate INTERFACE ${LIBDEFLATE_LIBRARY})
      set(NOLTSV_LIBDEFLATE_TARGET noltsv_libdeflate)
    endif()
  endif()
endif()
if(NOLTSV_LIBDEFLATE_TARGET)
  message(STATUS "libdeflate: used for inflate and CRC-32")
elseif(NOLTSV_LIBDEFLATE)
  message(STATUS "libdeflate: not found, left out; zlib does all inflating and CRC-32s")
else()
  message(STATUS "libdeflate: left out (NOLTSV_LIBDEFLATE=OFF); zlib does all inflating and CRC-32s")
endif()
