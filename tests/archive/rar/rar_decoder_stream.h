// SPDX-License-Identifier: MIT
// Test helpers: a bit writer that assembles RAR 2.0 packed streams by hand,
// and a builder for small archives around them.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/rar/rar_unpack.h"

namespace rar_test {

using namespace nolt::archive;

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::array<std::uint8_t, 28> kLenBits = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                                          2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
inline constexpr std::array<std::uint8_t, 48> kDistBits = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,
                                                           5,  5,  6,  6,  7,  7,  8,  8,  9,  9,  10, 10,
                                                           11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16,
                                                           16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
inline constexpr std::array<std::uint8_t, 8> kShortBits = {2, 2, 3, 4, 5, 6, 6, 6};

// Writes bits most significant first, as the decoder reads them.
class BitWriter {
 public:
  void put(std::uint32_t value, unsigned n) {
    for (unsigned i = n; i-- > 0;) {
      if (bitPos_ == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (0x80 >> bitPos_));
      bitPos_ = (bitPos_ + 1) & 7;
    }
  }
  std::size_t bitCount() const { return bytes_.size() * 8 - (bitPos_ == 0 ? 0 : 8 - bitPos_); }
  // The stream padded with zero bytes, so that the decoder's look-ahead and
  // the end-of-member symbol read defined bytes.
  Bytes bytes(std::size_t pad = 0) const {
    Bytes out = bytes_;
    out.insert(out.end(), pad, 0);
    return out;
  }

 private:
  Bytes bytes_;
  unsigned bitPos_ = 0;
};

// Canonical codes for the given lengths: shorter codes first, ascending
// symbols within a length.
inline std::vector<std::uint32_t> canonicalCodes(const std::vector<std::uint8_t>& lengths) {
  std::array<std::uint32_t, 16> count{};
  for (auto l : lengths) ++count[l & 15];
  count[0] = 0;
  std::array<std::uint32_t, 16> next{};
  std::uint32_t code = 0;
  for (int len = 1; len < 16; ++len) {
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  std::vector<std::uint32_t> codes(lengths.size(), 0);
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
  }
  return codes;
}

// Composes packed streams. Table blocks code every length with a 5-bit
// code-length symbol (all 19 code-length codes are 5 bits long, so symbol
// c is written as c), as a difference to the previous block's lengths.
class StreamWriter {
 public:
  BitWriter w;

  void bits(std::uint32_t v, unsigned n) { w.put(v, n); }

  // Header bits, the 19 code-length lengths (all 5), and nothing else: the
  // caller writes the code-length symbols itself.
  void tableHeader(bool audio, bool keepOld, unsigned channels = 1) {
    w.put(audio ? 1 : 0, 1);
    w.put(keepOld ? 1 : 0, 1);
    if (audio) w.put(channels - 1, 2);
    for (int i = 0; i < 19; ++i) w.put(5, 4);
    if (!keepOld) old_.fill(0);
  }
  void lengthSymbol(unsigned c) { w.put(c, 5); }

  // A complete table block with the given lengths (their count is the
  // table size: 374 for LZ, 257 per audio channel).
  void tables(const std::vector<std::uint8_t>& lengths, bool audio = false, unsigned channels = 1, bool keepOld = false) {
    tableHeader(audio, keepOld, channels);
    for (std::size_t i = 0; i < lengths.size(); ++i) lengthSymbol((lengths[i] - old_[i]) & 15);
    old_.fill(0);
    for (std::size_t i = 0; i < lengths.size(); ++i) old_[i] = lengths[i];
    setCodes(lengths, audio, channels);
  }

  // Fixed-length codes: main symbols 9 bits, distance slots 6, length slots 5.
  void lzTables(bool keepOld = false) {
    std::vector<std::uint8_t> l(298, 9);
    l.insert(l.end(), 48, 6);
    l.insert(l.end(), 28, 5);
    tables(l, false, 1, keepOld);
  }
  // Every channel's 257 symbols with 9-bit codes.
  void audioTables(unsigned channels, bool keepOld = false) {
    tables(std::vector<std::uint8_t>(257 * channels, 9), true, channels, keepOld);
  }

  void mainSymbol(unsigned s) { w.put(mainCodes_[s], mainLens_[s]); }
  void literal(std::uint8_t b) { mainSymbol(b); }
  void distSlot(unsigned d) { w.put(distCodes_[d], distLens_[d]); }
  void lenSlot(unsigned l) { w.put(lenCodes_[l], lenLens_[l]); }
  // Main-table match: length = base + 3 + extra (plus the distance bonus).
  void match(unsigned slot, std::uint32_t lenExtra, unsigned dist, std::uint32_t distExtra) {
    mainSymbol(270 + slot);
    w.put(lenExtra, kLenBits[slot]);
    distSlot(dist);
    w.put(distExtra, kDistBits[dist]);
  }
  // Repeat of the k-th most recent distance (k 1 to 4).
  void oldDistance(unsigned k, unsigned slot, std::uint32_t lenExtra) {
    mainSymbol(256 + k);
    lenSlot(slot);
    w.put(lenExtra, kLenBits[slot]);
  }
  void shortMatch(unsigned slot, std::uint32_t extra) {
    mainSymbol(261 + slot);
    w.put(extra, kShortBits[slot]);
  }
  void repeatLast() { mainSymbol(256); }
  void newTables() { mainSymbol(269); }
  void audioSymbol(unsigned channel, unsigned s) { w.put(audioCodes_[channel][s], audioLens_[channel][s]); }

  Bytes bytes(std::size_t pad = 8) const { return w.bytes(pad); }

 private:
  void setCodes(const std::vector<std::uint8_t>& lengths, bool audio, unsigned channels) {
    auto part = [&](std::size_t from, std::size_t n) {
      return std::vector<std::uint8_t>(lengths.begin() + static_cast<long>(from), lengths.begin() + static_cast<long>(from + n));
    };
    if (audio) {
      for (unsigned k = 0; k < channels; ++k) {
        audioLens_[k] = part(257 * k, 257);
        audioCodes_[k] = canonicalCodes(audioLens_[k]);
      }
      return;
    }
    mainLens_ = part(0, 298);
    distLens_ = part(298, 48);
    lenLens_ = part(346, 28);
    mainCodes_ = canonicalCodes(mainLens_);
    distCodes_ = canonicalCodes(distLens_);
    lenCodes_ = canonicalCodes(lenLens_);
  }

  std::array<std::uint8_t, 1028> old_{};
  std::vector<std::uint8_t> mainLens_, distLens_, lenLens_;
  std::vector<std::uint32_t> mainCodes_, distCodes_, lenCodes_;
  std::array<std::vector<std::uint8_t>, 4> audioLens_;
  std::array<std::vector<std::uint32_t>, 4> audioCodes_;
};

// One block after the archive header.
struct Block {
  std::uint8_t type = 0x74;
  std::uint16_t flags = 0;
  std::string name;
  Bytes extra;  // header bytes after the name
  Bytes data;   // data area; 0x8000 is added to the flags when not empty
  std::uint32_t unpackedSize = 0;
  std::uint32_t fileCrc = 0;
  std::uint8_t unpackVersion = 20;
  std::uint8_t method = 0x30;
  // Overrides for damaged headers.
  int headerSize = -1;
  long long packedSize = -1;
  int nameSize = -1;
};

inline void put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline std::uint32_t crcOf(const Bytes& b) {
  return static_cast<std::uint32_t>(crc32(0L, b.data(), static_cast<uInt>(b.size())));
}
// Header CRC: low 16 bits of the CRC-32 of the header from its third byte.
inline void sealHeader(Bytes& h) {
  Bytes body(h.begin() + 2, h.end());
  put16(h, 0, crcOf(body) & 0xFFFF);
}

// A stored member with its CRC and sizes filled in.
inline Block stored(const std::string& name, const Bytes& data) {
  Block b;
  b.name = name;
  b.data = data;
  b.unpackedSize = static_cast<std::uint32_t>(data.size());
  b.fileCrc = crcOf(data);
  return b;
}
// A compressed member: packed stream and the bytes it decodes to.
inline Block packed(const std::string& name, const Bytes& stream, const Bytes& plain, std::uint16_t flags = 0) {
  Block b;
  b.name = name;
  b.data = stream;
  b.unpackedSize = static_cast<std::uint32_t>(plain.size());
  b.fileCrc = crcOf(plain);
  b.method = 0x33;
  b.flags = flags;
  return b;
}

inline Bytes blockBytes(const Block& blk) {
  const std::size_t natural = 32 + blk.name.size() + blk.extra.size();
  Bytes h(natural, 0);
  h[2] = blk.type;
  std::uint16_t flags = blk.flags;
  if (!blk.data.empty()) flags = static_cast<std::uint16_t>(flags | 0x8000);
  put16(h, 3, flags);
  put16(h, 5, blk.headerSize >= 0 ? static_cast<std::uint32_t>(blk.headerSize) : static_cast<std::uint32_t>(natural));
  put32(h, 7, blk.packedSize >= 0 ? static_cast<std::uint32_t>(blk.packedSize) : static_cast<std::uint32_t>(blk.data.size()));
  put32(h, 11, blk.unpackedSize);
  h[15] = 2;
  put32(h, 16, blk.fileCrc);
  put32(h, 20, 0x2D8F6A21);
  h[24] = blk.unpackVersion;
  h[25] = blk.method;
  put16(h, 26, blk.nameSize >= 0 ? static_cast<std::uint32_t>(blk.nameSize) : static_cast<std::uint32_t>(blk.name.size()));
  put32(h, 28, 0x20);
  for (std::size_t i = 0; i < blk.name.size(); ++i) h[32 + i] = static_cast<std::uint8_t>(blk.name[i]);
  for (std::size_t i = 0; i < blk.extra.size(); ++i) h[32 + blk.name.size() + i] = blk.extra[i];
  sealHeader(h);
  h.insert(h.end(), blk.data.begin(), blk.data.end());
  return h;
}

enum class Marker { Rar, Unique };

inline Bytes archive(const std::vector<Block>& blocks, std::uint16_t archiveFlags = 0, Marker marker = Marker::Rar) {
  Bytes out = marker == Marker::Rar ? Bytes{0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00} : Bytes{'U', 'n', 'i', 'q', 'u', 'E', '!'};
  Bytes head(13, 0);
  head[2] = 0x73;
  put16(head, 3, archiveFlags);
  put16(head, 5, 13);
  sealHeader(head);
  out.insert(out.end(), head.begin(), head.end());
  for (const auto& b : blocks) {
    Bytes bb = blockBytes(b);
    out.insert(out.end(), bb.begin(), bb.end());
  }
  return out;
}

// Offers all the bytes at once, with nothing to follow them.
inline RarFeed feedOf(const Bytes& bytes) {
  RarFeed feed;
  feed.nextIn = bytes.data();
  feed.availIn = bytes.size();
  feed.inputEnd = true;
  return feed;
}

// How a member's packed data are offered to the decoder.
struct Feeding {
  // Sizes of the pieces offered in turn, over and over (none may be 0);
  // all at once when empty.
  std::vector<std::size_t> pieces;
  // The member's packed size when it differs from the stream's length: a
  // smaller one offers only that many bytes, a larger one stands for an
  // archive that ends before the member's data do.
  std::optional<std::uint32_t> packedSize;
};

struct Unpacked {
  Bytes buffer;
  std::uint32_t delivered = 0;
  std::size_t waits = 0;       // NeedInput answers
  bool waitedInTail = false;   // one of them came before the table block after the last byte
};

// Decodes one member's stream with the decoder state given, offering its
// data as the reader does: no more than packedSize bytes, input end set
// with the last of them.
inline Unpacked unpackStream(RarUnpacker& u, const Bytes& stream, std::uint32_t unpackedSize, std::uint16_t flags = 0,
                             bool match = true, const Feeding& feeding = {}) {
  if (u.window.size() != kRarWindowSize) u.window.assign(kRarWindowSize, 0);
  Unpacked out;
  out.buffer.assign(match ? unpackedSize : 0, 0);
  RarUnpackJob job;
  job.packedSize = feeding.packedSize.value_or(static_cast<std::uint32_t>(stream.size()));
  job.unpackedSize = unpackedSize;
  job.flags = flags;
  job.match = match;
  job.output = match ? out.buffer.data() : nullptr;

  const std::size_t total = std::min<std::size_t>(job.packedSize, stream.size());
  std::size_t offered = 0;
  std::size_t piece = 0;
  auto offer = [&] {
    std::size_t n = total - offered;
    if (!feeding.pieces.empty()) n = std::min(n, feeding.pieces[piece++ % feeding.pieces.size()]);
    job.feed.nextIn = stream.data() + offered;
    job.feed.availIn = n;
    offered += n;
    job.feed.inputEnd = offered == total;
  };
  offer();
  while (rarUnpack(u, job) == RarUnpackStatus::NeedInput) {
    ++out.waits;
    if (job.phase == RarUnpackPhase::Tail) out.waitedInTail = true;
    EXPECT_EQ(job.feed.availIn, 0u) << "a wait leaves offered bytes untaken";
    if (job.feed.inputEnd) {
      ADD_FAILURE() << "waiting for input after its end";
      break;
    }
    offer();
  }
  EXPECT_EQ(job.phase, RarUnpackPhase::Done);
  EXPECT_FALSE(job.feed.starved) << "a load got fewer bytes than a read from the archive would";
  out.delivered = job.delivered;
  return out;
}

}  // namespace rar_test
