// SPDX-License-Identifier: MIT
// Members of the archives that libarchive decodes for us (RAR 3.x/4.x
// members, RAR 5 and 7z archives), as our own reading of their headers
// gives them. The headers are read here rather than through libarchive so
// that every member's stored CRC, encryption, volume flags and declared
// decoder memory are known before any decoder is asked to run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/container.h"

namespace nolt::archive {

// Header CRCs are checked, except in fuzzing builds, where mutated inputs
// would otherwise never get past them.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
inline constexpr bool kCheckHeaderCrcs = false;
#else
inline constexpr bool kCheckHeaderCrcs = true;
#endif

// Decoder memory a member may declare at most; larger declarations are
// refused before anything is decoded.
inline constexpr std::uint64_t kMemoryLimit = 48ull * 1024 * 1024;

// Memory the library may take while it decodes, whatever it is fed: with
// what the program holds itself, a run stays under 64 MiB.
inline constexpr std::size_t kDecoderBudget = 56u * 1024 * 1024;

// A byte range of the archive file.
struct Range {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

struct Member {
  // RAR 1.5-4: the name field cut at a NUL byte and at 259 bytes, as our
  // own RAR reader lists it; RAR 5 and 7z: UTF-8.
  std::string name;
  std::uint64_t size = 0;
  std::optional<std::uint32_t> crc;  // where the archive stores one
  bool directory = false;
  bool noData = false;  // a link, a copy of another member, a 7z anti-item
  bool encrypted = false;
  bool continuedFromVolume = false;
  bool continuesInVolume = false;
  bool unsupportedMethod = false;  // a 7z coder we do not let decode
  // Decoder memory the headers declare for this member (dictionary,
  // window or model size), including what members decoded before it in
  // the same stream declare.
  std::uint64_t memory = 0;
  // RAR: the member's whole block, header and data.
  Range block;
  std::uint8_t unpackVersion = 0;  // RAR 1.5-4
  // 7z: the member's place among all entries (libarchive counts every
  // entry, directories and empty files too).
  std::size_t entryIndex = 0;
  // 7z: the folder whose stream holds its data.
  std::size_t folder = 0;
};

struct Listing {
  base::Container format = base::Container::Rar;  // Rar (1.5 to 4), Rar5 or SevenZip
  bool solid = false;
  bool headersEncrypted = false;
  // Set when the headers could not be read: what went wrong.
  std::string error;
  std::vector<Member> members;
  // RAR: the marker and the main archive header, which start every stream
  // handed to libarchive.
  Range head;
};

}  // namespace nolt::archive
