// SPDX-License-Identifier: MIT
// Builds ZIP archives byte by byte, so tests can damage any field.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace zip_test {

using testing_support::Bytes;

// Overwrites bytes that already exist, low byte first, and never grows the buffer. An offset past
// the end makes at() throw std::out_of_range. Only the low 16 bits of v are kept, so 0x12345 is
// written as 45 23.
inline void putLe16(Bytes& b, std::size_t at, std::uint32_t v) {
  b.at(at) = std::uint8_t(v);
  b.at(at + 1) = std::uint8_t(v >> 8);
}
// The low half goes first, so 0x04034b50 lies in the archive as 50 4B 03 04.
inline void putLe32(Bytes& b, std::size_t at, std::uint32_t v) {
  putLe16(b, at, v & 0xFFFF);
  putLe16(b, at + 2, v >> 16);
}
inline void append16(Bytes& b, std::uint32_t v) {
  b.push_back(std::uint8_t(v));
  b.push_back(std::uint8_t(v >> 8));
}
inline void append32(Bytes& b, std::uint32_t v) {
  append16(b, v & 0xFFFF);
  append16(b, v >> 16);
}

// Raw deflate (no zlib header) of data at the given level.
inline Bytes rawDeflate(const Bytes& data, int level) {
  z_stream s{};
  // Negative window bits make zlib leave out its own header and trailer, which a ZIP member must
  // not contain; 15 is the window size as a power of two.
  if (deflateInit2(&s, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
  // The bound covers the whole output, so a single deflate call with Z_FINISH is enough and no
  // loop is needed.
  Bytes out(deflateBound(&s, uLong(data.size())) + 64);
  s.next_in = const_cast<Bytef*>(data.data());
  s.avail_in = uInt(data.size());
  s.next_out = out.data();
  s.avail_out = uInt(out.size());
  int r = deflate(&s, Z_FINISH);
  // Called before the result is checked, so the zlib state is freed on the throwing path too.
  // total_out lives in s itself and can still be read afterwards.
  deflateEnd(&s);
  if (r != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(s.total_out);
  return out;
}

// buildZip copies these values as they stand and doesn't compare them with the payload, so a test
// can declare a size or CRC that disagrees with the data.
struct Member {
  std::string name;
  Bytes payload;  // the bytes as they lie in the archive
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint32_t compressedSize = 0;
  std::uint32_t uncompressedSize = 0;
  std::uint8_t versionNeeded = 20;
  // Upper byte of the 16-bit version field: 1 here with versionNeeded 20 gives 0x0114.
  std::uint8_t versionNeededHigh = 0;
  std::uint16_t diskNumberStart = 0;
  std::uint16_t flags = 0;  // general purpose flags, in both headers
  Bytes centralExtra;       // the central header's extra field
};

inline Member stored(const std::string& name, const Bytes& data) {
  Member m;
  m.name = name;
  m.payload = data;
  m.crc = testing_support::zlibCrc(data);
  m.compressedSize = m.uncompressedSize = std::uint32_t(data.size());
  m.versionNeeded = 10;
  return m;
}

inline Member deflated(const std::string& name, const Bytes& data, int level = 6) {
  Member m;
  m.name = name;
  m.payload = rawDeflate(data, level);
  m.method = 8;
  // Taken over the uncompressed data, not over the payload.
  m.crc = testing_support::zlibCrc(data);
  m.compressedSize = std::uint32_t(m.payload.size());
  m.uncompressedSize = std::uint32_t(data.size());
  return m;
}

// An archive with the positions of its parts, for patching.
struct Built {
  Bytes bytes;
  // Offsets from the start of bytes, in member order; add a kCd constant to centralHeaders[i] to
  // reach a field of member i.
  std::vector<std::size_t> localHeaders;
  std::vector<std::size_t> centralHeaders;
  std::size_t centralDirectory = 0;
  std::size_t endRecord = 0;
};

// Central header field offsets.
constexpr std::size_t kCdVersionNeeded = 6, kCdMethod = 10, kCdCompressed = 20, kCdUncompressed = 24,
                      kCdNameLength = 28, kCdDiskStart = 34, kCdLocalOffset = 42;
// End record field offsets.
constexpr std::size_t kEndThisDisk = 4, kEndCdDisk = 6, kEndEntriesHere = 8, kEndEntries = 10, kEndCdSize = 12,
                      kEndCdOffset = 16;

inline Built buildZip(const std::vector<Member>& members, const std::string& comment = "") {
  Built z;
  Bytes& b = z.bytes;
  for (const Member& m : members) {
    z.localHeaders.push_back(b.size());
    append32(b, 0x04034b50);
    append16(b, m.versionNeeded | (m.versionNeededHigh << 8));
    append16(b, m.flags);
    append16(b, m.method);
    append32(b, 0);
    append32(b, m.crc);
    append32(b, m.compressedSize);
    append32(b, m.uncompressedSize);
    append16(b, std::uint32_t(m.name.size()));
    // Must equal the number of bytes appended between the name and the payload.
    append16(b, 4);  // a small extra field, to be skipped
    b.insert(b.end(), m.name.begin(), m.name.end());
    append32(b, 0xCAFE0000);
    b.insert(b.end(), m.payload.begin(), m.payload.end());
  }
  z.centralDirectory = b.size();
  for (std::size_t i = 0; i < members.size(); ++i) {
    const Member& m = members[i];
    z.centralHeaders.push_back(b.size());
    append32(b, 0x02014b50);
    append16(b, 20 | (3 << 8));
    append16(b, m.versionNeeded | (m.versionNeededHigh << 8));
    append16(b, m.flags);
    append16(b, m.method);
    append32(b, 0);
    append32(b, m.crc);
    append32(b, m.compressedSize);
    append32(b, m.uncompressedSize);
    append16(b, std::uint32_t(m.name.size()));
    append16(b, std::uint32_t(m.centralExtra.size()));
    // Must equal the length of the text appended last in this entry.
    append16(b, 3);  // a file comment, to be skipped
    append16(b, m.diskNumberStart);
    append16(b, 0);
    append32(b, 0);
    // The first loop has to finish before this one, since it records these offsets.
    append32(b, std::uint32_t(z.localHeaders[i]));
    b.insert(b.end(), m.name.begin(), m.name.end());
    b.insert(b.end(), m.centralExtra.begin(), m.centralExtra.end());
    b.insert(b.end(), {'c', 'm', 't'});
  }
  z.endRecord = b.size();
  append32(b, 0x06054b50);
  append16(b, 0);
  append16(b, 0);
  append16(b, std::uint32_t(members.size()));
  append16(b, std::uint32_t(members.size()));
  // With one stored member of 3 bytes and a 1-byte name, the directory starts at 38 and the end
  // record at 88, giving size 50.
  append32(b, std::uint32_t(z.endRecord - z.centralDirectory));
  append32(b, std::uint32_t(z.centralDirectory));
  append16(b, std::uint32_t(comment.size()));
  b.insert(b.end(), comment.begin(), comment.end());
  return z;
}

}  // namespace zip_test
