// RAR archive reader: lists the members of an archive and extracts one
// member by name into memory. Nothing is written to disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/rar/rar_unpack.h"
#include "platform/file.h"

// Names are cut to this many bytes.
inline constexpr std::size_t kRarMaxName = 259;

struct RarEntry {
  std::string name;
  std::uint16_t nameSize = 0;  // the name field's length after the cut at 259
  std::uint32_t packedSize = 0;
  std::uint32_t unpackedSize = 0;
  std::uint8_t hostOs = 0;
  std::uint32_t fileCrc = 0;
  std::uint32_t fileTime = 0;
  std::uint8_t unpackVersion = 0;
  std::uint8_t method = 0;
  std::uint32_t attributes = 0;
};

// The decompressor state lives for the whole run: tables and input bytes
// that a damaged stream reads without having set them come from earlier
// extractions, as in one long-lived reader.
struct RarReader {
  RarUnpacker unpacker;
  // Packed data on their way from the archive to the decoder.
  std::vector<std::uint8_t> input;
};

struct RarExtractResult {
  bool ok = false;
  std::vector<std::uint8_t> buffer;  // unpackedSize bytes on success
  std::uint32_t length = 0;          // bytes actually delivered
};

// Both walk the archive from its start, whatever its position; positions
// are taken as 32-bit signed offsets, as the format's sizes are.
std::vector<RarEntry> rarListEntries(platform::File& archive);
RarExtractResult rarExtractMember(RarReader& reader, platform::File& archive, const std::string& memberName);

// Backslash, slash and underscore are one character; ASCII case is ignored.
bool rarNamesMatch(const std::string& a, const std::string& b);
