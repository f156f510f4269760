// SPDX-License-Identifier: MIT
#include "archive/zip/torrentzip_form.h"

#include <algorithm>
#include <cstdio>

#include "archive/zip/torrentzip_writer.h"
#include "archive/zip/zip_format.h"
#include "base/byte_order.h"
#include "base/crc32.h"
#include "base/text.h"

namespace nolt::archive {

namespace {

using namespace zip_format;
// Decides whether an archive's bytes follow the TorrentZip layout by walking its headers, without
// inflating member data. checkTorrentZip works from the back: it takes the end record at its one
// possible place, locates the central directory from it and checks that directory's CRC. It then
// steps through directory entries and local headers together, with one offset into each. The first
// mismatch ends the walk with a reason, and the names gathered so far are dropped.
constexpr std::size_t kCommentLength = 22;

// The fields a local header and its central entry share, as read.
struct Shared {
  std::uint16_t versionNeeded, flags, method, time, date;
  std::uint32_t crc, packed, size;
  std::uint16_t nameLength, extraLength;
};

// Reads 26 bytes from p, which the caller must have checked are there. The run starts 4 bytes into
// a local header but 6 into a central entry, where the maker's version comes first.
Shared sharedAt(const std::uint8_t* p) {
  return {base::loadLe16(p),      base::loadLe16(p + 2),  base::loadLe16(p + 4),  base::loadLe16(p + 6),
          base::loadLe16(p + 8),  base::loadLe32(p + 10), base::loadLe32(p + 14), base::loadLe32(p + 18),
          base::loadLe16(p + 22), base::loadLe16(p + 24)};
}

bool sameShared(const Shared& a, const Shared& b) {
  return a.versionNeeded == b.versionNeeded && a.flags == b.flags && a.method == b.method && a.time == b.time &&
         a.date == b.date && a.crc == b.crc && a.packed == b.packed && a.size == b.size &&
         a.nameLength == b.nameLength && a.extraLength == b.extraLength;
}

// The form's values for a member of this name.
bool fixedValues(const Shared& s, const std::string& name) {
  const bool beyondAscii =
      std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  // A name with a byte of 0x80 or more needs flags 0x0802, an ASCII one 0x0002, so the UTF-8 flag
  // on an ASCII name fails too.
  const std::uint16_t flags = kTorrentZipFlags | (beyondAscii ? kTorrentZipUtf8Flag : 0);
  return s.versionNeeded == kTorrentZipVersionNeeded && s.flags == flags && s.method == 8 &&
         s.time == kTorrentZipTime && s.date == kTorrentZipDate && s.extraLength == 0;
}

TorrentZipCheck broken(const char* why) { return {false, {}, why}; }

}  // namespace

TorrentZipCheck checkTorrentZip(std::span<const std::uint8_t> a) {
  // Keeps the subtraction below from wrapping: 22 fixed bytes and 22 of comment make 44 the
  // smallest size.
  if (a.size() < kEndFixed + kCommentLength) return broken("too short for the end record and its comment");
  const std::size_t endAt = a.size() - kEndFixed - kCommentLength;
  const std::uint8_t* end = a.data() + endAt;
  if (base::loadLe32(end) != kEndSignature) return broken("no end record with a 22-byte comment at the end");
  const std::uint16_t entries = base::loadLe16(end + 8);
  const std::uint32_t directorySize = base::loadLe32(end + 12);
  const std::uint32_t directoryAt = base::loadLe32(end + 16);
  if (base::loadLe16(end + 4) != 0 || base::loadLe16(end + 6) != 0 || base::loadLe16(end + 10) != entries ||
      base::loadLe16(end + 20) != kCommentLength)
    return broken("the end record's disks, counts or comment length");
  // Added in 64 bits, as a 32-bit sum could wrap round to endAt. Passing also bounds the range the
  // CRC below reads.
  if (std::uint64_t(directoryAt) + directorySize != endAt)
    return broken("the central directory does not end at the end record");
  char comment[32];
  // The 14-character prefix and 8 zero-padded hex digits give the 22 characters compared; the
  // terminator is left out.
  std::snprintf(comment, sizeof comment, "%s%08X", kTorrentZipCommentPrefix,
                static_cast<unsigned>(base::computeCrc32(0, a.data() + directoryAt, directorySize)));
  if (!std::equal(end + kEndFixed, end + kEndFixed + kCommentLength, comment))
    return broken("the comment is not the central directory's CRC");

  TorrentZipCheck check;
  std::size_t local = 0;
  std::size_t central = directoryAt;
  for (std::uint16_t i = 0; i < entries; ++i) {
    if (central + kCentralFixed > endAt) return broken("the central directory ends inside an entry");
    const std::uint8_t* c = a.data() + central;
    if (base::loadLe32(c) != kCentralSignature || base::loadLe16(c + 4) != 0)
      return broken("a central entry's signature or maker");
    const Shared cs = sharedAt(c + 6);
    if (base::loadLe16(c + 32) != 0 || base::loadLe16(c + 34) != 0 || base::loadLe16(c + 36) != 0 ||
        base::loadLe32(c + 38) != 0)
      return broken("a central entry's comment, disk or attributes");
    if (base::loadLe32(c + 42) != local) return broken("the members do not lie back to back from the start");
    if (central + kCentralFixed + cs.nameLength > endAt) return broken("a name runs past the central directory");
    const std::string name(reinterpret_cast<const char*>(c + kCentralFixed), cs.nameLength);
    if (!fixedValues(cs, name)) return broken("a central entry's fixed values");

    // The sum covers header, name and data, so the local header and name read below lie inside the
    // archive.
    if (local + kLocalFixed + cs.nameLength + std::uint64_t(cs.packed) > directoryAt)
      return broken("a member runs into the central directory");
    const std::uint8_t* l = a.data() + local;
    if (base::loadLe32(l) != kLocalSignature || !sameShared(sharedAt(l + 4), cs) ||
        !std::equal(l + kLocalFixed, l + kLocalFixed + cs.nameLength, c + kCentralFixed))
      return broken("a local header differs from its central entry");
    // Names equal in lower case pass, and comparing neighbours is enough to prove the whole order.
    if (!check.names.empty() && base::toLower(name) < base::toLower(check.names.back()))
      return broken("the names are not sorted in lower case");
    check.names.push_back(name);
    local += kLocalFixed + cs.nameLength + cs.packed;
    central += kCentralFixed + cs.nameLength;
  }
  // Catches a gap before the directory or bytes left after its last entry. With no entries, it
  // holds just for the 44-byte archive whose directory and end record both start at 0.
  if (local != directoryAt || central != endAt) return broken("bytes between the members or the entries");
  check.inForm = true;
  return check;
}

}  // namespace nolt::archive
