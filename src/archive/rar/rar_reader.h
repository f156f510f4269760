// SPDX-License-Identifier: MIT
// RAR archive reader: lists the members of an archive and extracts one
// member by name into memory. Nothing is written to disk.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "archive/rar/rar_format.h"
#include "archive/rar/rar_unpack.h"
#include "platform/file.h"

namespace nolt::archive {

struct RarEntry {
  std::string name;  // the name field cut at a NUL and at 259 bytes
  // The Unicode name the field carries after its NUL, in UTF-8, when the
  // header marks it; empty otherwise.
  std::string unicodeName;
  std::uint16_t nameSize = 0;  // the name field's length after the cut at 259
  std::uint32_t packedSize = 0;
  std::uint32_t unpackedSize = 0;
  std::uint8_t hostOs = 0;
  std::uint32_t fileCrc = 0;
  std::uint32_t fileTime = 0;
  std::uint8_t unpackVersion = 0;
  std::uint8_t method = 0;
  std::uint32_t attributes = 0;
  bool encrypted = false;  // never decoded: without the password its bytes are noise
  // Part of a member split across volumes: this volume alone does not hold it.
  bool continuedFromVolume = false;
  bool continuesInVolume = false;

  // The name as the archive means it: the Unicode name where there is one.
  const std::string& displayName() const { return unicodeName.empty() ? name : unicodeName; }
};

// Where the last extraction from the current archive stopped. A member
// after it continues from there instead of decoding the archive again from
// its start, which in a solid archive would cost every member before it.
struct RarResume {
  bool valid = false;
  std::int32_t nextPos = 0;    // the block after the member last extracted
  bool decodedBefore = false;  // the decoder holds state of this archive
  std::vector<std::string> walkedNames;  // folded, of every member walked
};

// Decoder state for one archive at a time. Every extraction gives exactly
// the bytes a new reader would: it continues only where that is so, and
// otherwise starts over with a fresh decoder.
struct RarReader {
  RarUnpacker unpacker;
  // Packed data on their way from the archive to the decoder.
  std::vector<std::uint8_t> input;
  RarResume resume;
};

struct RarExtractResult {
  bool ok = false;
  // On success the member's unpackedSize bytes: in the caller's buffer
  // (inInto), else here.
  std::vector<std::uint8_t> buffer;
  bool inInto = false;
  std::uint32_t size = 0;    // the member's unpacked size
  std::uint32_t length = 0;  // bytes actually delivered
};

// Both walk the archive from its start, whatever its position (extraction
// may resume where the last one from the same archive stopped); positions
// are taken as 32-bit signed offsets, as the format's sizes are.
std::vector<RarEntry> rarListEntries(platform::File& archive);
// With into, a member whose unpacked size it holds is written there.
RarExtractResult rarExtractMember(RarReader& reader, platform::File& archive, const std::string& memberName,
                                  std::span<std::uint8_t> into = {});

// Tells the reader that the next extraction is from another archive (or
// the same one changed): nothing of the last one carries over.
void rarStartArchive(RarReader& reader);

// Backslash, slash and underscore are one character; ASCII case is ignored.
bool rarNamesMatch(const std::string& a, const std::string& b);

}  // namespace nolt::archive
