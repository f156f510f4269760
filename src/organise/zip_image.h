// SPDX-License-Identifier: MIT
// The archive a zip run writes for one image: the TorrentZip archive of
// that image alone, written under a temporary name, made durable and read
// back through the ZIP reader before anything is put in its place.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "archive/zlib_api.h"
#include "base/digest.h"
#include "platform/file_system.h"

namespace nolt::organise {

// The directory in the start directory that keeps the sources of the
// images a zip run wrote, and the marker that keeps walks out of it.
std::string zippedDirName();
inline constexpr const char* kNoScanMarker = "_noscan.Nolt";

struct ZipImage {
  std::string member;                  // the member's name
  std::span<const std::uint8_t> bytes; // the image
  base::Digest hash;                   // what the catalog gives, kind None when nothing
};

// Writes the archive of the image at path, a name nothing holds, syncs it,
// reads it back and checks that it holds exactly that member with the
// image's size, CRC-32 and hash. Empty on success, else why not; the caller
// removes what was made at path.
std::string writeCheckedZip(platform::FileSystem& fs, const archive::ZlibApi& zlib, const std::string& path,
                            const ZipImage& image);

// Whether the file at path already is a TorrentZip archive of exactly one
// member of that name; nothing when it cannot be read.
std::optional<bool> isTorrentZipOf(platform::FileSystem& fs, const std::string& path, const std::string& member);

}  // namespace nolt::organise
