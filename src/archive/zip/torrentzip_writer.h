// SPDX-License-Identifier: MIT
// ZIP archives in the TorrentZip form, written so that the same members
// always give the same bytes, on every platform: each member deflated by
// zlib at level 9 (raw deflate, window bits 15, memory level 8, default
// strategy), fixed times, no extra fields, members sorted by their names
// in lower case, and an end record whose comment carries the CRC-32 of the
// central directory. The writer prints nothing.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace nolt::archive {

// The fixed fields of the form.
inline constexpr std::uint16_t kTorrentZipVersionNeeded = 20;
inline constexpr std::uint16_t kTorrentZipFlags = 0x0002;     // deflated at the highest level
inline constexpr std::uint16_t kTorrentZipUtf8Flag = 0x0800;  // a name beyond ASCII, in UTF-8
inline constexpr std::uint16_t kTorrentZipTime = 0xBC00;      // 23:32
inline constexpr std::uint16_t kTorrentZipDate = 0x2198;      // 24 December 1996
inline constexpr const char* kTorrentZipCommentPrefix = "TORRENTZIPPED-";

struct TorrentZipMember {
  std::string name;  // as it is stored (UTF-8)
  std::span<const std::uint8_t> data;
};

struct TorrentZipBytes {
  std::vector<std::uint8_t> bytes;  // the whole archive
  // Empty on success; else why no archive could be made (zlib refused, or
  // the members need what the form reserves for Zip64: more than 65,535
  // of them, or any size or offset of 4 GiB or more).
  std::string error;
};

// The archive of these members, in memory: images are small enough, and
// the archive is written and checked whole before it is put anywhere.
TorrentZipBytes torrentZip(std::vector<TorrentZipMember> members);

}  // namespace nolt::archive
