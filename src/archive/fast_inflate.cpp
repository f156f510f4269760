// SPDX-License-Identifier: MIT
#include "archive/fast_inflate.h"

#include <array>
#include <bit>
#include <cstring>

#ifdef NOLTSV_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include "base/byte_order.h"

namespace nolt::archive::fast_inflate {

namespace {

// Eight bytes as a little-endian number.
std::uint64_t load64(const std::uint8_t* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// Where a reader of a deflate stream stands. Block decoding works on a copy
// in local variables, which the compiler can keep in registers.
struct BitState {
  std::uint64_t bits = 0;
  unsigned held = 0;
  std::size_t next = 0;
};

// Tops the bit buffer up to 56 bits or more, where the data last: enough
// for a length code with its extra bits and a distance code with its own.
void refillBits(BitState& s, const std::uint8_t* data, std::size_t size) {
  if (size - s.next >= 8) {
    s.bits |= load64(data + s.next) << s.held;
    s.next += (63 - s.held) >> 3;
    s.held |= 56;
    return;
  }
  while (s.held < 56 && s.next < size) {
    s.bits |= std::uint64_t(data[s.next++]) << s.held;
    s.held += 8;
  }
}

// Bits of a deflate stream, least significant first.
class BitReader {
 public:
  using State = BitState;

  BitReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  void refill() { refillBits(s_, data_, size_); }

  // Takes count bits (at most 16); false when the data end first.
  bool take(unsigned count, std::uint32_t& value) {
    if (s_.held < count) refill();
    if (s_.held < count) return false;
    value = std::uint32_t(s_.bits & ((1u << count) - 1));
    skip(count);
    return true;
  }

  // The next count bits (at most 16) without taking them; bits past the
  // end read as 0, and available says how many are real.
  std::uint32_t peek(unsigned count, unsigned& available) {
    if (s_.held < count) refill();
    available = s_.held < count ? s_.held : count;
    return std::uint32_t(s_.bits & ((1u << count) - 1));
  }

  void skip(unsigned count) {
    s_.bits >>= count;
    s_.held -= count;
  }

  // Drops the bits up to the next byte boundary.
  void alignToByte() { skip(s_.held % 8); }

  State state() const { return s_; }
  void setState(const State& s) { s_ = s; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

  // Skips whole bytes after alignToByte; false when the data end first.
  bool skipBytes(std::size_t count) {
    const std::size_t buffered = s_.held / 8;
    if (count <= buffered) {
      skip(unsigned(count * 8));
      return true;
    }
    count -= buffered;
    s_.bits = 0;
    s_.held = 0;
    if (size_ - s_.next < count) return false;
    s_.next += count;
    return true;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  State s_;
};

// True when the code lengths form a complete prefix code: neither more
// codes than the lengths allow (which both libraries refuse) nor fewer
// (which they treat differently).
bool complete(const std::uint8_t* lengths, std::size_t count, unsigned longest) {
  std::array<unsigned, 16> perLength{};
  for (std::size_t i = 0; i < count; ++i) ++perLength[lengths[i]];
  long left = 1;
  for (unsigned len = 1; len <= longest; ++len) {
    left = 2 * left - long(perLength[len]);
    if (left < 0) return false;
  }
  return left == 0;
}

// A complete prefix code, for decoding. Codes up to kTableBits long come
// from a table indexed by the next bits of the stream; longer ones, rare,
// are found by counting through the canonical order.
class PrefixCode {
 public:
  static constexpr unsigned kTableBits = 10;
  static constexpr unsigned kLongest = 15;

  // lengths must form a complete code (see complete()).
  void build(const std::uint8_t* lengths, unsigned count) {
    perLength_.fill(0);
    for (unsigned s = 0; s < count; ++s) ++perLength_[lengths[s]];
    perLength_[0] = 0;
    std::array<std::uint16_t, kLongest + 2> offset{};
    for (unsigned len = 1; len <= kLongest; ++len) offset[len + 1] = std::uint16_t(offset[len] + perLength_[len]);
    for (unsigned s = 0; s < count; ++s)
      if (lengths[s] != 0) sorted_[offset[lengths[s]]++] = std::uint16_t(s);

    table_.fill(0);
    std::uint32_t code = 0;
    unsigned index = 0;
    for (unsigned len = 1; len <= kTableBits; ++len) {
      for (unsigned i = 0; i < perLength_[len]; ++i, ++index, ++code) {
        unsigned reversed = 0;
        for (unsigned b = 0; b < len; ++b) reversed |= ((code >> b) & 1u) << (len - 1 - b);
        const auto entry = std::uint16_t(sorted_[index] << 4 | len);
        for (unsigned at = reversed; at < table_.size(); at += 1u << len) table_[at] = entry;
      }
      code <<= 1;
    }
  }

  // The symbol whose code starts the bits (lowest first) and the code's
  // length; false for a code longer than available bits.
  bool lookup(std::uint64_t bits, unsigned available, unsigned& symbol, unsigned& length) const {
    const std::uint16_t entry = table_[bits & ((1u << kTableBits) - 1)];
    if (entry != 0) {
      symbol = entry >> 4;
      length = entry & 15u;
      return length <= available;
    }
    // Canonical decoding, one bit at a time (the first bit is the code's
    // highest).
    std::int32_t code = 0, first = 0;
    unsigned index = 0;
    for (unsigned len = 1; len <= kLongest && len <= available; ++len) {
      code |= std::int32_t((bits >> (len - 1)) & 1u);
      const auto count = std::int32_t(perLength_[len]);
      if (code - first < count) {
        symbol = sorted_[index + unsigned(code - first)];
        length = len;
        return true;
      }
      index += unsigned(count);
      first = (first + count) << 1;
      code <<= 1;
    }
    return false;
  }

  // The next symbol; false when the data end inside its code.
  bool decode(BitReader& bits, unsigned& symbol) const {
    unsigned available = 0, length = 0;
    const std::uint32_t next = bits.peek(kLongest, available);
    if (!lookup(next, available, symbol, length)) return false;
    bits.skip(length);
    return true;
  }

 private:
  std::array<std::uint16_t, 1u << kTableBits> table_{};  // symbol << 4 | length; 0: a longer code
  std::array<std::uint16_t, kLongest + 1> perLength_{};
  std::array<std::uint16_t, 288> sorted_{};  // symbols in canonical order
};

constexpr unsigned kPrecodeBits = 7;
constexpr unsigned kMostLengthCodes = 286;  // zlib refuses more in a header
constexpr unsigned kMostDistanceCodes = 30;
constexpr std::array<std::uint8_t, 19> kPrecodeOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
constexpr std::array<std::uint8_t, 29> kLengthExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint8_t, 30> kDistanceExtraBits = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The code lengths of a block with its own codes.
struct BlockCodes {
  std::array<std::uint8_t, kMostLengthCodes + kMostDistanceCodes> lengths{};
  unsigned lengthCodes = 0;
  unsigned distanceCodes = 0;
};

// The header of a block with its own codes, read as zlib reads it; true
// when zlib accepts it and its codes leave no symbol on which the two
// libraries could differ: no length code above 285, no distance code above
// 29, both codes complete.
bool readDynamicHeader(BitReader& bits, BlockCodes& codes) {
  std::uint32_t hlit = 0, hdist = 0, hclen = 0;
  if (!bits.take(5, hlit) || !bits.take(5, hdist) || !bits.take(4, hclen)) return false;
  codes.lengthCodes = hlit + 257;
  codes.distanceCodes = hdist + 1;
  if (codes.lengthCodes > kMostLengthCodes || codes.distanceCodes > kMostDistanceCodes) return false;

  std::array<std::uint8_t, 19> precodeLengths{};
  for (unsigned i = 0; i < hclen + 4; ++i) {
    std::uint32_t len = 0;
    if (!bits.take(3, len)) return false;
    precodeLengths[kPrecodeOrder[i]] = std::uint8_t(len);
  }
  if (!complete(precodeLengths.data(), precodeLengths.size(), kPrecodeBits)) return false;
  PrefixCode precode;
  precode.build(precodeLengths.data(), unsigned(precodeLengths.size()));

  const unsigned total = codes.lengthCodes + codes.distanceCodes;
  unsigned have = 0;
  while (have < total) {
    unsigned symbol = 0;
    if (!precode.decode(bits, symbol)) return false;
    if (symbol < 16) {
      codes.lengths[have++] = std::uint8_t(symbol);
      continue;
    }
    std::uint8_t len = 0;
    std::uint32_t repeat = 0;
    if (symbol == 16) {
      if (have == 0) return false;
      len = codes.lengths[have - 1];
      if (!bits.take(2, repeat)) return false;
      repeat += 3;
    } else if (symbol == 17) {
      if (!bits.take(3, repeat)) return false;
      repeat += 3;
    } else {
      if (!bits.take(7, repeat)) return false;
      repeat += 11;
    }
    if (have + repeat > total) return false;
    while (repeat-- > 0) codes.lengths[have++] = len;
  }
  if (codes.lengths[256] == 0) return false;  // no end-of-block code
  return complete(codes.lengths.data(), codes.lengthCodes, PrefixCode::kLongest) &&
         complete(codes.lengths.data() + codes.lengthCodes, codes.distanceCodes, PrefixCode::kLongest);
}

// Decodes a block's symbols up to its end without writing anything: true
// when it ends within the data and holds no length code above 285 and no
// distance code above 29 (which fixed codes can express and zlib refuses).
bool walkBlock(BitReader& reader, const PrefixCode& lengthCode, const PrefixCode& distanceCode) {
  BitReader::State s = reader.state();
  const std::uint8_t* const data = reader.data();
  const std::size_t size = reader.size();
  const auto drop = [&](unsigned count) {
    if (count > s.held) return false;
    s.bits >>= count;
    s.held -= count;
    return true;
  };
  for (;;) {
    refillBits(s, data, size);
    unsigned symbol = 0, length = 0;
    if (!lengthCode.lookup(s.bits, s.held, symbol, length)) return false;
    drop(length);
    if (symbol < 256) continue;
    if (symbol == 256) break;
    if (symbol > 285 || !drop(kLengthExtraBits[symbol - 257])) return false;
    if (!distanceCode.lookup(s.bits, s.held, symbol, length) || symbol > 29) return false;
    drop(length);
    if (!drop(kDistanceExtraBits[symbol])) return false;
  }
  reader.setState(s);
  return true;
}

struct FixedCodes {
  PrefixCode lengths;
  PrefixCode distances;
  FixedCodes() {
    std::array<std::uint8_t, 288> l{};
    for (unsigned s = 0; s < 288; ++s) l[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    lengths.build(l.data(), 288);
    std::array<std::uint8_t, 32> d{};
    d.fill(5);
    distances.build(d.data(), 32);
  }
};

#ifdef NOLTSV_HAVE_LIBDEFLATE
// One decompressor for the process: it holds only tables, rebuilt for
// every stream.
libdeflate_decompressor* decompressor() {
  struct Owner {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    ~Owner() { libdeflate_free_decompressor(d); }
  };
  static Owner owner;
  return owner.d;
}
#endif

}  // namespace

bool shapeAgrees(const std::uint8_t* in, std::size_t inSize) {
  static const FixedCodes fixed;
  BitReader bits(in, inSize);
  for (;;) {
    std::uint32_t last = 0, type = 0;
    if (!bits.take(1, last) || !bits.take(2, type)) return false;
    if (type == 0) {
      // Stored: both check the length against its complement.
      std::uint32_t length = 0, complement = 0;
      bits.alignToByte();
      if (!bits.take(16, length) || !bits.take(16, complement) || length != (~complement & 0xFFFFu)) return false;
      if (!bits.skipBytes(length)) return false;
    } else if (type == 1) {
      if (!walkBlock(bits, fixed.lengths, fixed.distances)) return false;
    } else if (type == 2) {
      // The last block need not be decoded: its header rules out every
      // symbol the two could differ on. One before it would have to be
      // decoded to find the next header, which costs about as much as
      // zlib's inflating the lot (measured on image-like data), so such a
      // stream is left to zlib.
      BlockCodes codes;
      return last && readDynamicHeader(bits, codes);
    } else {
      return false;
    }
    if (last) return true;
  }
}

std::size_t gzipDataStart(const std::uint8_t* in, std::size_t inSize) {
  constexpr std::uint8_t kText = 1, kExtra = 4, kName = 8, kComment = 16;  // 2: header CRC
  constexpr std::size_t kFixedHeader = 10;
  if (inSize < kFixedHeader || in[0] != 0x1F || in[1] != 0x8B || in[2] != 8) return 0;
  const std::uint8_t flags = in[3];
  // zlib checks a header CRC that libdeflate skips; reserved flags zlib
  // refuses.
  if ((flags & ~(kText | kExtra | kName | kComment)) != 0) return 0;
  std::size_t at = kFixedHeader;
  if (flags & kExtra) {
    if (inSize - at < 2) return 0;
    const std::size_t extra = base::loadLe16(in + at);
    at += 2;
    if (inSize - at < extra) return 0;
    at += extra;
  }
  for (const std::uint8_t field : {kName, kComment}) {
    if (!(flags & field)) continue;
    while (at < inSize && in[at] != 0) ++at;
    if (at == inSize) return 0;
    ++at;
  }
  return at < inSize ? at : 0;
}

bool inflateRaw(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out, std::size_t outSize) {
#ifdef NOLTSV_HAVE_LIBDEFLATE
  if (!shapeAgrees(in, inSize)) return false;
  libdeflate_decompressor* d = decompressor();
  if (d == nullptr) return false;
  std::size_t used = 0, produced = 0;
  const libdeflate_result result = libdeflate_deflate_decompress_ex(d, in, inSize, out, outSize, &used, &produced);
  return result == LIBDEFLATE_SUCCESS && used == inSize && produced == outSize;
#else
  (void)in;
  (void)inSize;
  (void)out;
  (void)outSize;
  return false;
#endif
}

bool inflateGzip(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out, std::size_t outSize) {
#ifdef NOLTSV_HAVE_LIBDEFLATE
  constexpr std::size_t kTrailer = 8;
  const std::size_t start = gzipDataStart(in, inSize);
  if (start == 0 || inSize - start < kTrailer || !shapeAgrees(in + start, inSize - start - kTrailer)) return false;
  libdeflate_decompressor* d = decompressor();
  if (d == nullptr) return false;
  std::size_t used = 0, produced = 0;
  // Checks the trailer's CRC and length too.
  const libdeflate_result result = libdeflate_gzip_decompress_ex(d, in, inSize, out, outSize, &used, &produced);
  return result == LIBDEFLATE_SUCCESS && used == inSize && produced == outSize;
#else
  (void)in;
  (void)inSize;
  (void)out;
  (void)outSize;
  return false;
#endif
}

}  // namespace nolt::archive::fast_inflate
