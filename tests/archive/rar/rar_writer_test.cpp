// SPDX-License-Identifier: MIT
// The test archive writer itself: container bytes and header CRCs (which the
// independent extractor does not check), a stream derived bit by bit by hand,
// canonical codes, the audio predictor mirror, what tokens produce, and the
// token sequences it refuses.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/rar_writer.h"
#include "support/test_support.h"

namespace {

using namespace rar_writer;
using testing_support::zlibCrc;

Bytes slice(const Bytes& b, std::size_t from, std::size_t size) {
  return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + size));
}

std::uint16_t le16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)); }

// Packs a text of '0' and '1' (other characters ignored) into bytes, first bit highest.
Bytes bits(const std::string& text) {
  BitWriter w;
  for (char c : text)
    if (c == '0' || c == '1') w.put(c == '1' ? 1 : 0, 1);
  return w.bytes();
}

TEST(RarWriter, ContainerBytesAndHeaderCrcs) {
  const Archive a = writeArchive({storedMember("A.BIN", {1, 2, 3})}, {false, Marker::Rar, true});
  EXPECT_EQ(slice(a.bytes, 0, 7), (Bytes{0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00}));
  // An empty archive header's CRC is the well-known 0x90CF.
  EXPECT_EQ(slice(a.bytes, 7, 13), (Bytes{0xCF, 0x90, 0x73, 0x00, 0x00, 0x0D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));

  const std::uint32_t crc = zlibCrc({1, 2, 3});
  const Bytes file = slice(a.bytes, 20, 37);
  const Bytes want = {file[0], file[1], 0x74, 0x80, 0x80, 37, 0, 3, 0, 0, 0, 3, 0, 0, 0, 0,
                      static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8),
                      static_cast<std::uint8_t>(crc >> 16), static_cast<std::uint8_t>(crc >> 24),
                      0x00, 0x60, 0xCF, 0x5A,  // 2025-06-15 12:00:00
                      20, 0x30, 5, 0, 0x20, 0, 0, 0, 'A', '.', 'B', 'I', 'N'};
  EXPECT_EQ(file, want);
  EXPECT_EQ(le16(file, 0), zlibCrc(slice(file, 2, 35)) & 0xFFFF);
  EXPECT_EQ(slice(a.bytes, 57, 3), (Bytes{1, 2, 3}));
  const Bytes end = slice(a.bytes, 60, 7);
  EXPECT_EQ(slice(end, 2, 5), (Bytes{0x7B, 0x00, 0x40, 0x07, 0x00}));
  EXPECT_EQ(le16(end, 0), zlibCrc(slice(end, 2, 5)) & 0xFFFF);
  EXPECT_EQ(a.bytes.size(), 67u);
}

TEST(RarWriter, SolidFlagsMarkOnlyMembersThatContinueTheStream) {
  const Archive a = writeArchive({storedMember("S", {9}), compressedMember("A", {literals("a")}),
                                  storedMember("T", {8}), compressedMember("B", {literals("b")})},
                                 {true, Marker::Unique, false});
  EXPECT_EQ(slice(a.bytes, 0, 7), Bytes({'U', 'n', 'i', 'q', 'u', 'E', '!'}));
  EXPECT_EQ(le16(a.bytes, 10), 0x0008);  // solid archive
  std::size_t at = 20;
  std::vector<std::uint16_t> flags;
  for (int i = 0; i < 4; ++i) {
    flags.push_back(le16(a.bytes, at + 3));
    EXPECT_EQ(le16(a.bytes, at), zlibCrc(slice(a.bytes, at + 2, le16(a.bytes, at + 5) - 2)) & 0xFFFF);
    at += le16(a.bytes, at + 5) + (a.bytes[at + 7] | (a.bytes[at + 8] << 8));
  }
  EXPECT_EQ(flags, (std::vector<std::uint16_t>{0x8080, 0x8080, 0x8080, 0x8090}));
  EXPECT_EQ(at, a.bytes.size());
}

// One literal: the main table gets codes for 'A' and a second symbol (0), the
// other two tables two codes each, so every set of lengths can be written out by hand.
TEST(RarWriter, SmallestStreamMatchesItsHandDerivation) {
  const Archive a = writeArchive({compressedMember("X", {literals("A")})}, {false, Marker::Rar, false, 0});
  const Bytes want = bits(
      "0 1"                                      // LZ tables, lengths as differences
      "0000 0001 0000 0000 0000 0000 0000 0000"  // bit-length codes: symbols 1 and 18 get length 1
      "0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0001"
      "0 1 0110101"    // main 0: 1; 64 zeros (18, 64 - 11)
      "0 1 1111111"    // main 65: 1; 138 zeros
      "1 1010011"      // 94 zeros, to 297
      "0 0 1 0100011"  // distance 0 and 1: 1; 46 zeros
      "0 0 1 0001111"  // length 0 and 1: 1; 26 zeros
      "1");            // 'A': symbol 65 after symbol 0
  ASSERT_EQ(a.bytes.size(), 53u + want.size());  // marker, archive header, file header with a 1-byte name
  EXPECT_EQ(slice(a.bytes, 53, want.size()), want);
  EXPECT_EQ(a.contents[0], Bytes{'A'});
  EXPECT_EQ(a.stats.lengthSymbols[1], 6u);
  EXPECT_EQ(a.stats.lengthSymbols[18], 5u);
}

TEST(RarWriter, BitsGoMostSignificantFirst) {
  BitWriter w;
  w.put(1, 1);
  w.put(2, 2);
  w.put(0x1FF, 9);
  EXPECT_EQ(w.bytes(), (Bytes{0xDF, 0xF0}));
  EXPECT_EQ(w.bitCount(), 12u);
}

TEST(RarWriter, CanonicalCodesRunByLengthThenSymbol) {
  // 1: "0"; 4: "10"; 0: "110"; 3: "111".
  EXPECT_EQ(canonicalCodes({3, 1, 0, 3, 2}), (std::vector<std::uint16_t>{6, 0, 0, 7, 2}));
}

TEST(RarWriter, CodeLengthsStayWithinFifteenBitsAndComplete) {
  std::vector<std::uint32_t> counts;
  for (std::uint32_t f0 = 1, f1 = 1; counts.size() < 30; f1 += f0, f0 = f1 - f0) counts.push_back(f0);
  const std::vector<std::uint8_t> lengths = codeLengths(counts, 15);
  std::uint32_t kraft = 0;
  unsigned longest = 0;
  for (std::uint8_t l : lengths) {
    ASSERT_GE(l, 1);
    kraft += 1u << (15 - l);
    longest = std::max<unsigned>(longest, l);
  }
  EXPECT_EQ(kraft, 1u << 15);
  EXPECT_EQ(longest, 15u);
}

TEST(RarWriter, AudioPredictorStartsFromZero) {
  AudioChannel c;
  std::int32_t channelDelta = 0;
  EXPECT_EQ(audioDecode(c, channelDelta, 1), 0xFF);
  EXPECT_EQ(c.lastChar, -1);
  EXPECT_EQ(c.lastDelta, -1);
  EXPECT_EQ(channelDelta, -1);
  AudioChannel fresh;
  std::int32_t freshDelta = 0;
  EXPECT_EQ(audioDecode(fresh, freshDelta, 0), 0);
}

TEST(RarWriter, AudioEncodingInvertsTheDecoderThroughAdaptation) {
  const Bytes wave = sampleAudio(500, 1, 3);
  AudioChannel enc, dec;
  std::int32_t encDelta = 0, decDelta = 0;
  Bytes decoded;
  for (std::uint8_t b : wave) decoded.push_back(audioDecode(dec, decDelta, audioEncode(enc, encDelta, b)));
  EXPECT_EQ(decoded, wave);
  int moved = 0;
  for (std::int32_t k : dec.k) moved += k != 0;
  EXPECT_GT(moved, 0);  // the weights adapted along the way
}

TEST(RarWriter, TokensProduceTheBytesTheDecoderWould) {
  const Archive a = writeArchive({compressedMember(
      "X", {literals("ab"), match(5, 2), repeatLast(), oldDistance(1, 3), shortMatch(3), match(3, 1000)})});
  const std::string want = std::string("abababa") + "babab" + "aba" + "ab" + std::string(3, '\0');
  EXPECT_EQ(a.contents[0], Bytes(want.begin(), want.end()));
  EXPECT_EQ(a.stats.matches, 2u);
  EXPECT_EQ(a.stats.repeatLast, 1u);
  EXPECT_EQ(a.stats.oldDistance[0], 1u);
  EXPECT_EQ(a.stats.shortMatches, 1u);
}

TEST(RarWriter, DifferencesOnlyWhereEveryOldLengthIsKnown) {
  // The first set and the one-channel audio set (257 of the 374 lengths before
  // it) keep the old lengths; the LZ set after audio cannot.
  const Archive a = writeArchive({compressedMember(
      "X", {literals("x"), audioTables(1, true), audio(sampleAudio(100, 1)), lzTables(true), literals("y")})});
  EXPECT_EQ(a.stats.tableBlocks, 3u);
  EXPECT_EQ(a.stats.tablesKeptOld, 2u);
}

TEST(RarWriter, RefusesTokensTheDecoderCouldNotFollow) {
  const std::vector<std::vector<Token>> bad = {
      {literals("abc"), match(2, 1)},                      // below the shortest match
      {greedy(Bytes(9000, 1)), match(3, 0x2000)},          // far matches are one longer at least
      {greedy(Bytes(9000, 1)), match(261, 0x40000)},       // beyond the longest
      {literals("a"), audio({1, 2})},                      // audio bytes in LZ mode
      {audioTables(2), literals("a")},                     // a literal in audio mode
      {audioTables(5)},                                    // at most 4 channels
      {literals("a"), shortMatch(257)},                    // short matches reach 256 back
      {literals("a"), oldDistance(5, 3)},                  // four old distances
      {literals("a"), repeatLast()},                       // after the last byte: never decoded
      {literals("a"), lzTables(), audioTables(1)},         // two table blocks after the last byte
  };
  for (std::size_t i = 0; i < bad.size(); ++i) {
    EXPECT_THROW(writeArchive({compressedMember("X", bad[i])}), std::invalid_argument) << i;
  }
  Member first = compressedMember("Y", {lzTables(), literals("a")});
  first.tablesInPrevious = true;
  EXPECT_THROW(writeArchive({first}, {true}), std::invalid_argument);
}

}  // namespace
