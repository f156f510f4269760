// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "archive/rar/rar_audio.h"
#include "archive/rar/rar_reader.h"
#include "archive/rar/rar_unpack.h"
#include "archive/rar/rar_decoder_stream.h"
#include "support/memory_file.h"
#include "support/test_support.h"

using namespace nolt;
using namespace nolt::base;
using namespace nolt::archive;

namespace {

using rar_test::archive;
using rar_test::BitWriter;
using rar_test::Block;
using rar_test::Bytes;
using rar_test::packed;
using rar_test::StreamWriter;
using rar_test::unpackStream;

// The plain meaning of a stream, built from literals and byte-by-byte copies.
struct Plain {
  Bytes bytes;
  Plain& lit(const std::string& s) {
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  Plain& copy(std::size_t length, std::size_t distance) {
    for (std::size_t i = 0; i < length; ++i) {
      const std::size_t at = bytes.size();
      bytes.push_back(at >= distance ? bytes[at - distance] : 0);
    }
    return *this;
  }
};

std::uint32_t size32(const Bytes& b) { return static_cast<std::uint32_t>(b.size()); }

TEST(RarDecoder, DecodesEveryKindOfMatch) {
  StreamWriter s;
  s.lzTables();
  for (char c : std::string("abcd")) s.literal(static_cast<std::uint8_t>(c));
  s.shortMatch(0, 1);    // distance 0 + 1 + 1 = 2
  s.match(2, 0, 3, 0);   // length 2 + 3 = 5, distance 3 + 1 = 4
  s.repeatLast();        // 5 at 4 again
  s.oldDistance(3, 1, 0);  // third most recent distance (2), length 1 + 2 = 3
  s.oldDistance(1, 0, 0);  // most recent (2), length 2
  s.shortMatch(7, 63);   // distance 192 + 1 + 63 = 256: before the start, zeros
  s.match(8, 1, 4, 1);   // length 8 + 3 + 1 = 12, distance 4 + 1 + 1 = 6
  Plain want;
  want.lit("abcd").copy(2, 2).copy(5, 4).copy(5, 4).copy(3, 2).copy(2, 2).copy(2, 256).copy(12, 6);

  RarUnpacker u;
  const auto out = unpackStream(u, s.bytes(), size32(want.bytes));
  EXPECT_EQ(out.delivered, size32(want.bytes));
  EXPECT_EQ(out.buffer, want.bytes);
  EXPECT_EQ(u.lastDist, 6u);
  EXPECT_EQ(u.lastLength, 12);
  EXPECT_EQ(u.oldDistPtr, 7u);
  // Ring slots in order of storing: 2, 4, 4, 2, 2, 256, 6.
  EXPECT_EQ(u.oldDist, (std::array<std::uint32_t, 4>{2, 256, 6, 2}));
}

TEST(RarDecoder, AFreshStartForgetsWhatTheMemberBeforeWrote) {
  // A match from as far back as the window reaches reads the very byte it
  // writes: after a fresh start, a zero, whatever the member before left.
  StreamWriter first;
  first.lzTables();
  for (char c : std::string("abcdefgh")) first.literal(static_cast<std::uint8_t>(c));
  StreamWriter second;
  second.lzTables();
  second.match(0, 0, 47, 65535);  // distance 983040 + 1 + 65535 = 2^20, length 3 + 2
  RarUnpacker u;
  unpackStream(u, first.bytes(), 8);
  rarFreshUnpacker(u);
  const auto out = unpackStream(u, second.bytes(), 5);
  RarUnpacker brandNew;
  EXPECT_EQ(out.buffer, unpackStream(brandNew, second.bytes(), 5).buffer);
  EXPECT_EQ(out.buffer, Bytes(5, 0));
}

TEST(RarDecoder, RepeatOfTheLastMatchEntersTheDistanceRing) {
  StreamWriter s;
  s.lzTables();
  for (char c : std::string("abcdefgh")) s.literal(static_cast<std::uint8_t>(c));
  s.shortMatch(1, 0);      // distance 5
  s.repeatLast();          // stores 5 again
  s.shortMatch(1, 2);      // distance 7
  s.oldDistance(3, 0, 0);  // three back: the 5 stored by the repeat
  Plain want;
  want.lit("abcdefgh").copy(2, 5).copy(2, 5).copy(2, 7).copy(2, 5);
  RarUnpacker u;
  EXPECT_EQ(unpackStream(u, s.bytes(), size32(want.bytes)).buffer, want.bytes);
}

TEST(RarDecoder, RepeatStraightAfterAResetCopiesNothingButStoresZero) {
  StreamWriter s;
  s.lzTables();
  s.repeatLast();
  s.literal('z');
  RarUnpacker u;
  u.oldDist = {9, 9, 9, 9};
  u.lastDist = 9;
  u.lastLength = 9;
  const auto out = unpackStream(u, s.bytes(), 1);
  EXPECT_EQ(out.buffer, Bytes{'z'});
  EXPECT_EQ(u.oldDistPtr, 1u);
  EXPECT_EQ(u.oldDist, (std::array<std::uint32_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(u.lastLength, 0);
}

TEST(RarDecoder, LongDistancesLengthenMatches) {
  struct Dist {
    std::uint32_t distance;
    unsigned slot;
    std::uint32_t extra;
  };
  const Dist d256{256, 15, 63}, d257{257, 16, 0}, d8191{8191, 25, 2046}, d8192{8192, 25, 2047},
      d262143{262143, 35, 65534}, d262144{262144, 35, 65535}, dMax{1048576, 47, 65535};
  struct Case {
    Dist d;
    std::size_t matchLength;  // main-table slot 0
    std::size_t repeatLength;  // old-distance repeat, length slot 0
  };
  const Case cases[] = {{d256, 3, 2},     {d257, 3, 3},     {d8191, 3, 3}, {d8192, 4, 4},
                        {d262143, 4, 4}, {d262144, 5, 5}, {dMax, 5, 5}};
  for (const Case& c : cases) {
    StreamWriter s;
    s.lzTables();
    s.literal('x');
    s.match(0, 0, c.d.slot, c.d.extra);
    s.oldDistance(1, 0, 0);
    s.literal('y');
    Plain want;
    want.lit("x").copy(c.matchLength, c.d.distance).copy(c.repeatLength, c.d.distance).lit("y");
    RarUnpacker u;
    const auto out = unpackStream(u, s.bytes(), size32(want.bytes));
    EXPECT_EQ(out.delivered, size32(want.bytes)) << c.d.distance;
    EXPECT_EQ(out.buffer, want.bytes) << c.d.distance;
    EXPECT_EQ(u.lastDist, c.d.distance);
  }
}

TEST(RarDecoder, OutputLargerThanTheWindowWrapsAndIsDeliveredWhole) {
  StreamWriter s;
  s.lzTables();
  for (int i = 0; i < 256; ++i) s.literal(static_cast<std::uint8_t>(i));
  const int matches = 4100;
  for (int i = 0; i < matches; ++i) s.match(27, 31, 15, 63);  // 258 bytes at distance 256
  const std::uint32_t total = 256 + 258 * matches;
  ASSERT_GT(total, kRarWindowSize);
  RarUnpacker u;
  const auto out = unpackStream(u, s.bytes(), total);
  ASSERT_EQ(out.delivered, total);
  for (std::uint32_t i = 0; i < total; ++i) ASSERT_EQ(out.buffer[i], i & 0xFF) << i;
  EXPECT_EQ(u.unpPtr, total - kRarWindowSize);
}

TEST(RarDecoder, FinalDeliveryPastTheMemberSizeIsRefusedAsAWhole) {
  StreamWriter s;
  s.lzTables();
  for (char c : std::string("abc")) s.literal(static_cast<std::uint8_t>(c));
  s.match(0, 0, 0, 0);  // 3 bytes at distance 1
  struct Case {
    std::uint32_t size;
    std::uint32_t delivered;
  };
  for (const Case c : {Case{4, 0}, Case{5, 0}, Case{6, 6}}) {
    RarUnpacker u;
    const auto out = unpackStream(u, s.bytes(), c.size);
    EXPECT_EQ(out.delivered, c.delivered) << c.size;
    if (c.delivered == 6) {
      EXPECT_EQ(out.buffer, (Bytes{'a', 'b', 'c', 'c', 'c', 'c'}));
    } else {
      EXPECT_EQ(out.buffer, Bytes(c.size, 0)) << c.size;
    }
  }
  // Through the reader the member still counts as extracted, short.
  testing_support::MemoryFile file(archive({packed("m.bin", s.bytes(), Bytes(4, 0))}));
  RarReader reader;
  const RarExtractResult r = rarExtractMember(reader, file, "m.bin");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.length, 0u);
  EXPECT_EQ(r.buffer.size(), 4u);
}

TEST(RarDecoder, TableBlocksSwitchBetweenLzAndAudioModes) {
  StreamWriter s;
  s.lzTables();
  s.literal('A');
  s.newTables();
  s.audioTables(1);
  const Bytes deltas = {0, 1, 5, 200, 17};
  for (auto d : deltas) s.audioSymbol(0, d);
  s.audioSymbol(0, 256);
  s.lzTables(true);
  s.literal('B');
  s.shortMatch(0, 0);  // distance 1

  Bytes want = {'A'};
  RarAudioState audio;
  for (auto d : deltas) want.push_back(rarDecodeAudio(audio, 0, d));
  want.push_back('B');
  want.push_back('B');
  want.push_back('B');
  RarUnpacker u;
  const auto out = unpackStream(u, s.bytes(), size32(want));
  EXPECT_EQ(out.buffer, want);
  EXPECT_FALSE(u.tables.audioBlock);
  EXPECT_EQ(u.audio.channel[0].byteCount, 5u);
}

class RarSolidTest : public ::testing::Test {
 protected:
  RarExtractResult extract(const Bytes& rar, const std::string& member) {
    testing_support::MemoryFile file(rar);
    return rarExtractMember(reader_, file, member);
  }
  RarReader reader_;
};

TEST_F(RarSolidTest, MembersBeforeTheWantedOneFeedTheWindowAndTables) {
  // a.txt: "hello", then fixed 9-bit codes end. empty.bin (no bytes) carries,
  // as its end-of-member symbol, a table block with 10-bit codes that
  // b.txt uses; b.txt copies three bytes of a.txt.
  StreamWriter s;
  s.lzTables();
  for (char c : std::string("hello")) s.literal(static_cast<std::uint8_t>(c));
  const Bytes streamA = s.bytes();

  s.w = BitWriter{};
  s.newTables();
  std::vector<std::uint8_t> lengths(298, 10);
  lengths.insert(lengths.end(), 48, 7);
  lengths.insert(lengths.end(), 28, 6);
  s.tables(lengths, false, 1, true);
  const Bytes streamEmpty = s.bytes();

  s.w = BitWriter{};
  for (char c : std::string("world")) s.literal(static_cast<std::uint8_t>(c));
  s.match(0, 0, 6, 1);  // 3 bytes at distance 8 + 1 + 1 = 10
  const Bytes streamB = s.bytes();

  const Bytes stored = {'S', 'T', 'O', 'R', 'E', 'D'};
  const Bytes rar = archive({packed("a.txt", streamA, {'h', 'e', 'l', 'l', 'o'}),
                                          rar_test::stored("s.bin", stored),
                                          packed("empty.bin", streamEmpty, {}, 0x0010),
                                          packed("b.txt", streamB, {'w', 'o', 'r', 'l', 'd', 'h', 'e', 'l'}, 0x0010)},
                                         0x0008);
  RarExtractResult r = extract(rar, "b.txt");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.length, 8u);
  EXPECT_EQ(r.buffer, (Bytes{'w', 'o', 'r', 'l', 'd', 'h', 'e', 'l'}));

  r = extract(rar, "a.txt");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.buffer, (Bytes{'h', 'e', 'l', 'l', 'o'}));
  r = extract(rar, "s.bin");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.buffer, stored);
  r = extract(rar, "empty.bin");
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.buffer.empty());
  EXPECT_EQ(r.length, 0u);

  // Cut the table block short of five bytes: it is not read, and b.txt is
  // decoded with the wrong codes.
  Bytes shortEmpty(streamEmpty.begin(), streamEmpty.begin() + 4);
  rarStartArchive(reader_);
  const Bytes cut = archive({packed("a.txt", streamA, {'h', 'e', 'l', 'l', 'o'}),
                                         packed("empty.bin", shortEmpty, {}, 0x0010),
                                         packed("b.txt", streamB, {'w', 'o', 'r', 'l', 'd', 'h', 'e', 'l'}, 0x0010)},
                                        0x0008);
  r = extract(cut, "b.txt");
  ASSERT_TRUE(r.ok);
  EXPECT_NE(r.buffer, (Bytes{'w', 'o', 'r', 'l', 'd', 'h', 'e', 'l'}));
}

TEST_F(RarSolidTest, ContinuingMemberWithNothingDecodedBeforeStartsAfresh) {
  // Not solid: the first member is not decoded when the second is wanted,
  // so the second's continue flag finds no state of this extraction.
  StreamWriter first;
  first.lzTables();
  for (char c : std::string("first")) first.literal(static_cast<std::uint8_t>(c));
  StreamWriter second;
  std::vector<std::uint8_t> lengths(298, 10);
  lengths.insert(lengths.end(), 48, 7);
  lengths.insert(lengths.end(), 28, 6);
  second.tables(lengths);
  for (char c : std::string("second")) second.literal(static_cast<std::uint8_t>(c));
  const Bytes plainSecond = {'s', 'e', 'c', 'o', 'n', 'd'};
  const Bytes rar = archive({packed("1.txt", first.bytes(), {'f', 'i', 'r', 's', 't'}),
                                          packed("2.txt", second.bytes(), plainSecond, 0x0010)});
  // The earlier extraction leaves its 9-bit tables in the reader.
  ASSERT_TRUE(extract(rar, "1.txt").ok);
  const RarExtractResult r = extract(rar, "2.txt");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.length, 6u);
  EXPECT_EQ(r.buffer, plainSecond);
}

TEST(RarDecoder, DecodingStopsOnceThePackedDataAreUsedUp) {
  // Only symbol 256 has a code (one bit), and straight after a reset it
  // copies nothing: every step produces no byte, so without a bound on the
  // input the member could never reach its size.
  std::vector<std::uint8_t> lengths(374, 0);
  lengths[256] = 1;
  StreamWriter s;
  s.tables(lengths);
  for (int i = 0; i < 20; ++i) s.repeatLast();
  for (std::uint32_t size : {1u, 10u, 300000u}) {
    RarUnpacker u;
    const auto out = unpackStream(u, s.bytes(0), size);
    EXPECT_EQ(out.delivered, 0u) << size;
    EXPECT_EQ(u.unpPtr, 0u);
  }

  // Bytes produced before the data ran out are still delivered. The stream
  // is 1975 bits long: one step still starts inside the last byte and
  // decodes its fill bits (and zeros past them) as literal 0.
  StreamWriter t;
  t.lzTables();
  for (char c : std::string("abc")) t.literal(static_cast<std::uint8_t>(c));
  ASSERT_EQ(t.w.bitCount(), 1975u);
  RarUnpacker u;
  const auto out = unpackStream(u, t.bytes(0), 1000);
  EXPECT_EQ(out.delivered, 4u);
  EXPECT_EQ(Bytes(out.buffer.begin(), out.buffer.begin() + 4), (Bytes{'a', 'b', 'c', 0}));

  // Filler input of any kind ends, with deliveries inside the buffer.
  for (std::uint8_t fill : {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t{0x5A}}) {
    for (std::uint32_t size : {1u, 1000u, 300000u}) {
      RarUnpacker v;
      const auto filler = unpackStream(v, Bytes(40, fill), size);
      EXPECT_LE(filler.delivered, size) << int(fill) << " " << size;
      EXPECT_EQ(filler.buffer.size(), size);
    }
  }
}

}  // namespace
