# SPDX-License-Identifier: MIT
# Cross-compiles the Windows console program with Debian's mingw-w64
# (g++-mingw-w64-x86-64-posix, libz-mingw-w64-dev). The posix thread model
# is needed: the win32 one has no std::mutex, which GoogleTest uses.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The exe must run from any folder alone: zlib and the C++ runtime are
# linked in, so it imports only Windows system DLLs.
set(ZLIB_USE_STATIC_LIBS ON)
set(ZLIB_LIBRARY /usr/${MINGW_TRIPLET}/lib/libz.a CACHE FILEPATH "zlib, static")
set(ZLIB_INCLUDE_DIR /usr/${MINGW_TRIPLET}/include CACHE PATH "zlib headers")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs run under Wine; GoogleTest lists their tests at test time,
# since listing them at build time would start Wine in the default prefix.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(NOLTSV_WINE NAMES wine64 wine)
  if(NOLTSV_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${NOLTSV_WINE})
  endif()
endif()
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
