// SPDX-License-Identifier: MIT
#include "archive/zip/torrentzip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "archive/zip/zip_format.h"
#include "base/crc32.h"
#include "base/text.h"

namespace nolt::archive {

namespace {

using zip_format::kCentralSignature;
using zip_format::kEndSignature;
using zip_format::kLocalSignature;
// Builds a whole TorrentZip archive in memory, in two passes over the sorted members. The first
// pass deflates each member and appends its local header, name and data, noting the values in a
// Written record. The second writes the central directory from those records, so both headers of a
// member agree. The end record comes last because its comment needs the CRC of the finished
// directory. A failure at any step returns an error with no bytes.
constexpr std::uint16_t kMethodDeflated = 8;
constexpr std::uint16_t kVersionMadeBy = 0;
constexpr int kLevel = 9;
// The negative sign asks zlib for raw deflate, without its own header and checksum; the window is
// 32 KiB.
constexpr int kRawWindowBits = -15;
constexpr int kMemoryLevel = 8;
// Sizes and offsets must stay below this value, since 0xFFFFFFFF itself marks a Zip64 field. The
// member count may equal its own limit.
constexpr std::uint64_t kLimit32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kMaxMembers = std::numeric_limits<std::uint16_t>::max();

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(std::uint8_t(v));
  out.push_back(std::uint8_t(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, std::uint16_t(v));
  put16(out, std::uint16_t(v >> 16));
}

bool beyondAscii(const std::string& name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Raw deflate of the data at the form's settings; empty with ok false
// when zlib refuses.
std::vector<std::uint8_t> deflated(std::span<const std::uint8_t> data, bool& ok) {
  ok = false;
  z_stream s{};
  if (deflateInit2(&s, kLevel, Z_DEFLATED, kRawWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::vector<std::uint8_t> out(deflateBound(&s, uLong(data.size())));
  // deflate takes a non-const pointer but does not write through it.
  s.next_in = const_cast<Bytef*>(data.data());
  s.avail_in = uInt(data.size());
  s.next_out = out.data();
  s.avail_out = uInt(out.size());
  // One call is enough because the buffer has the size deflateBound gives for these settings, so a
  // result other than Z_STREAM_END counts as a refusal.
  const int r = deflate(&s, Z_FINISH);
  const uLong produced = s.total_out;
  // Comes before the result is judged, so that zlib's state is released on failure as well.
  deflateEnd(&s);
  if (r != Z_STREAM_END) return {};
  out.resize(produced);
  ok = true;
  return out;
}

// What the first pass learns about a member and the central directory needs again; offset is where
// its local header starts.
struct Written {
  std::uint16_t flags;
  std::uint32_t crc;
  std::uint32_t packed;
  std::uint32_t size;
  std::uint32_t offset;
};

// The fields a local header and its central entry share, from the version
// needed to the extra field's length.
void putSharedFields(std::vector<std::uint8_t>& out, const Written& w, const std::string& name) {
  put16(out, kTorrentZipVersionNeeded);
  put16(out, w.flags);
  put16(out, kMethodDeflated);
  put16(out, kTorrentZipTime);
  put16(out, kTorrentZipDate);
  put32(out, w.crc);
  put32(out, w.packed);
  put32(out, w.size);
  put16(out, std::uint16_t(name.size()));
  put16(out, 0);  // no extra field
}

bool lowerNameBefore(const TorrentZipMember& a, const TorrentZipMember& b) {
  return base::toLower(a.name) < base::toLower(b.name);
}

}  // namespace

TorrentZipBytes torrentZip(std::vector<TorrentZipMember> members) {
  TorrentZipBytes result;
  if (members.size() > kMaxMembers) {
    result.error = "more members than a ZIP archive holds without Zip64";
    return result;
  }
  // Stable, so names that differ only in case, such as "A" and "a", keep the caller's order, and
  // the bytes then depend on that order. The sort moves this function's own list, but the data
  // spans still point at the caller's memory.
  std::stable_sort(members.begin(), members.end(), lowerNameBefore);
  std::vector<std::uint8_t>& out = result.bytes;
  std::vector<Written> written;
  for (const TorrentZipMember& m : members) {
    bool ok = false;
    const std::vector<std::uint8_t> packed = deflated(m.data, ok);
    if (!ok) {
      result = {{}, "zlib could not deflate " + m.name};
      return result;
    }
    // Tested at full width before the casts below narrow the values to 32 bits, and the name's
    // length to 16. out.size() is this member's offset here.
    if (m.data.size() >= kLimit32 || packed.size() >= kLimit32 || out.size() >= kLimit32 ||
        m.name.size() > std::numeric_limits<std::uint16_t>::max()) {
      result = {{}, "a member too large for a ZIP archive without Zip64"};
      return result;
    }
    // Built before the signature is appended, so that out.size() is still the start of the local
    // header.
    const Written w{std::uint16_t(kTorrentZipFlags | (beyondAscii(m.name) ? kTorrentZipUtf8Flag : 0)),
                    base::computeCrc32(0, m.data.data(), m.data.size()), std::uint32_t(packed.size()),
                    std::uint32_t(m.data.size()), std::uint32_t(out.size())};
    put32(out, kLocalSignature);
    putSharedFields(out, w, m.name);
    out.insert(out.end(), m.name.begin(), m.name.end());
    out.insert(out.end(), packed.begin(), packed.end());
    written.push_back(w);
  }

  const std::size_t directoryStart = out.size();
  // written[i] belongs to members[i]: the first pass added one record per member in sorted order,
  // or returned.
  for (std::size_t i = 0; i < members.size(); ++i) {
    const Written& w = written[i];
    const std::string& name = members[i].name;
    put32(out, kCentralSignature);
    put16(out, kVersionMadeBy);
    putSharedFields(out, w, name);
    put16(out, 0);  // no comment
    put16(out, 0);  // disk
    put16(out, 0);  // internal attributes
    put32(out, 0);  // external attributes
    put32(out, w.offset);
    out.insert(out.end(), name.begin(), name.end());
  }
  const std::size_t directorySize = out.size() - directoryStart;
  // The directory's start and size are both at most out.size(), so this one test covers both casts
  // in the end record.
  if (out.size() >= kLimit32) {
    result = {{}, "an archive too large for a ZIP archive without Zip64"};
    return result;
  }
  // Taken before the end record is appended, so it covers the directory entries alone.
  const std::uint32_t directoryCrc = base::computeCrc32(0, out.data() + directoryStart, directorySize);
  char comment[32];
  // Zero padding keeps the comment at 22 characters: a CRC of 0x1A2B gives
  // "TORRENTZIPPED-00001A2B".
  std::snprintf(comment, sizeof comment, "%s%08X", kTorrentZipCommentPrefix, static_cast<unsigned>(directoryCrc));
  const std::string commentText = comment;

  put32(out, kEndSignature);
  put16(out, 0);  // this disk
  put16(out, 0);  // the disk of the central directory
  // Entries on this disk, then in total; they are equal as there is one disk. Both are 0 for an
  // empty list, which yields just the end record and its comment.
  put16(out, std::uint16_t(members.size()));
  put16(out, std::uint16_t(members.size()));
  put32(out, std::uint32_t(directorySize));
  put32(out, std::uint32_t(directoryStart));
  put16(out, std::uint16_t(commentText.size()));
  out.insert(out.end(), commentText.begin(), commentText.end());
  return result;
}

}  // namespace nolt::archive
