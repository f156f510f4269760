// SPDX-License-Identifier: MIT
// Writes raw deflate streams symbol by symbol, so tests can build the odd
// streams no compressor makes: codes that only one library takes, headers
// at the limits, blocks of every kind one after another.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace deflate_test {

using testing_support::Bytes;

class BitWriter {
 public:
  // value's count low bits, lowest first (header fields, extra bits);
  // zeros beyond its 64.
  void bits(std::uint64_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) bit(std::uint32_t(i < 64 ? (value >> i) & 1u : 0u));
  }
  // A prefix code, highest bit first.
  void code(std::uint32_t value, unsigned length) {
    for (unsigned i = length; i-- > 0;) bit((value >> i) & 1u);
  }
  void alignToByte() {
    while (used_ != 0) bit(0);
  }
  void byte(std::uint8_t b) {
    alignToByte();
    out_.push_back(b);
  }
  Bytes bytes() const { return out_; }

 private:
  void bit(std::uint32_t b) {
    if (used_ == 0) out_.push_back(0);
    out_.back() = std::uint8_t(out_.back() | (b << used_));
    used_ = (used_ + 1) % 8;
  }
  Bytes out_;
  unsigned used_ = 0;
};

// Canonical codes for the given lengths: symbol -> (code, length).
inline std::map<unsigned, std::pair<std::uint32_t, unsigned>> canonicalCodes(const std::vector<unsigned>& lengths) {
  unsigned perLength[16] = {};
  for (unsigned len : lengths) ++perLength[len];
  perLength[0] = 0;
  std::uint32_t next[16] = {};
  std::uint32_t code = 0;
  for (unsigned len = 1; len < 16; ++len) {
    code = (code + perLength[len - 1]) << 1;
    next[len] = code;
  }
  std::map<unsigned, std::pair<std::uint32_t, unsigned>> codes;
  for (unsigned s = 0; s < lengths.size(); ++s)
    if (lengths[s] != 0) codes[s] = {next[lengths[s]]++, lengths[s]};
  return codes;
}

// A block with fixed codes.
class FixedBlock {
 public:
  FixedBlock(BitWriter& w, bool last) : w_(w) {
    w_.bits(last ? 1 : 0, 1);
    w_.bits(1, 2);
  }
  // Literal/length symbol 0 to 287 (286 and 287 included: no compressor
  // writes them).
  void symbol(unsigned s) {
    if (s < 144) w_.code(0x30 + s, 8);
    else if (s < 256) w_.code(0x190 + s - 144, 9);
    else if (s < 280) w_.code(s - 256, 7);
    else w_.code(0xC0 + s - 280, 8);
  }
  // Distance symbol 0 to 31, then its extra bits (libdeflate reads 13
  // after 30 and 31).
  void distance(unsigned s, std::uint32_t extra, unsigned extraBits) {
    w_.code(s, 5);
    w_.bits(extra, extraBits);
  }
  void end() { symbol(256); }

 private:
  BitWriter& w_;
};

// A block with its own codes: the header for the given literal/length and
// distance code lengths (their counts are HLIT + 257 and HDIST + 1, also
// beyond what zlib takes), written with a complete code-length code.
class DynamicBlock {
 public:
  DynamicBlock(BitWriter& w, bool last, const std::vector<unsigned>& lengthLengths,
               const std::vector<unsigned>& distanceLengths)
      : w_(w), lengthCodes_(canonicalCodes(lengthLengths)), distanceCodes_(canonicalCodes(distanceLengths)) {
    w_.bits(last ? 1 : 0, 1);
    w_.bits(2, 2);
    w_.bits(unsigned(lengthLengths.size() - 257), 5);
    w_.bits(unsigned(distanceLengths.size() - 1), 5);
    std::vector<unsigned> all = lengthLengths;
    all.insert(all.end(), distanceLengths.begin(), distanceLengths.end());
    // Every code length written plainly; a complete code over the lengths
    // that occur (two at least: one more, unused, when only one occurs).
    std::vector<unsigned> used;
    for (unsigned len : all)
      if (std::find(used.begin(), used.end(), len) == used.end()) used.push_back(len);
    if (used.size() == 1) used.push_back(used[0] == 0 ? 1 : 0);
    unsigned bitsNeeded = 0;
    while ((1u << bitsNeeded) < used.size()) ++bitsNeeded;
    const unsigned shorter = (1u << bitsNeeded) - unsigned(used.size());
    std::vector<unsigned> precode(19, 0);
    for (std::size_t i = 0; i < used.size(); ++i) precode[used[i]] = i < shorter ? bitsNeeded - 1 : bitsNeeded;
    static const unsigned kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    w_.bits(19 - 4, 4);
    for (unsigned s : kOrder) w_.bits(precode[s], 3);
    const auto precodeCodes = canonicalCodes(precode);
    for (unsigned len : all) {
      const auto& c = precodeCodes.at(len);
      w_.code(c.first, c.second);
    }
  }
  void symbol(unsigned s) {
    const auto& c = lengthCodes_.at(s);
    w_.code(c.first, c.second);
  }
  void distance(unsigned s, std::uint32_t extra, unsigned extraBits) {
    const auto& c = distanceCodes_.at(s);
    w_.code(c.first, c.second);
    w_.bits(extra, extraBits);
  }
  // A codeword the distance code leaves unused (its code is incomplete).
  void rawDistanceBits(std::uint32_t value, unsigned count) { w_.code(value, count); }
  void end() { symbol(256); }

 private:
  BitWriter& w_;
  std::map<unsigned, std::pair<std::uint32_t, unsigned>> lengthCodes_;
  std::map<unsigned, std::pair<std::uint32_t, unsigned>> distanceCodes_;
};

// A stored block holding data (at most 65535 bytes).
inline void storedBlock(BitWriter& w, bool last, const Bytes& data) {
  if (data.size() > 65535) throw std::logic_error("stored block too long");
  w.bits(last ? 1 : 0, 1);
  w.bits(0, 2);
  w.alignToByte();
  const auto n = std::uint32_t(data.size());
  for (std::uint32_t v : {n & 0xFF, n >> 8, ~n & 0xFF, (~n >> 8) & 0xFF}) w.byte(std::uint8_t(v));
  for (std::uint8_t b : data) w.byte(b);
}

// Literal/length lengths that make a complete code of the given count,
// with codes for 'A' (65), the end of block and the length symbols 257 and
// 285: four codes of 2 bits.
inline std::vector<unsigned> smallLengthCode(std::size_t count = 286) {
  std::vector<unsigned> l(count, 0);
  l[65] = l[256] = l[257] = l[count - 1] = 2;
  return l;
}

// Distance lengths: codes for symbols 0 and the last one, 1 bit each.
inline std::vector<unsigned> smallDistanceCode(std::size_t count = 30) {
  std::vector<unsigned> d(count, 0);
  d[0] = d[count - 1] = 1;
  return d;
}

}  // namespace deflate_test
