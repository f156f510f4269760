// SPDX-License-Identifier: MIT
#include "archive/rar/rar_bits.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "archive/rar/rar_decoder_stream.h"
#include "support/test_support.h"

using namespace nolt;
using namespace nolt::base;
using namespace nolt::archive;

namespace {

using rar_test::BitWriter;
using rar_test::Bytes;
using rar_test::feedOf;
using rar_test::StreamWriter;

RarBitInput inputOf(const Bytes& bytes) {
  RarBitInput in;
  for (std::size_t i = 0; i < bytes.size(); ++i) in.inBuf[i] = bytes[i];
  in.readTop = static_cast<std::uint32_t>(bytes.size());
  return in;
}

RarBitInput inputOf(const BitWriter& w) { return inputOf(w.bytes(4)); }

// Input whose end has come: a refill loads nothing.
RarFeed endOfInput() {
  RarFeed feed;
  feed.inputEnd = true;
  return feed;
}

std::uint32_t bitPos(const RarBitInput& in) { return in.inAddr * 8 + in.inBit; }

TEST(RarBits, GetBitsServesSixteenBitWindowsMostSignificantFirst) {
  RarBitInput in = inputOf(Bytes{0xA5, 0x3C, 0xF0, 0x0F});
  EXPECT_EQ(rarGetBits(in), 0xA53Cu);
  rarAddBits(in, 3);
  EXPECT_EQ(rarGetBits(in), 0x29E7u);  // 0xA53CF0 << 3, top 16 bits
  rarAddBits(in, 7);
  EXPECT_EQ(in.inAddr, 1u);
  EXPECT_EQ(in.inBit, 2u);
  EXPECT_EQ(rarGetBits(in), 0xF3C0u);
  EXPECT_EQ(rarReadBits(in, 5), 0x1Eu);
  EXPECT_EQ(rarReadBits(in, 0), 0u);
  EXPECT_EQ(bitPos(in), 15u);
}

TEST(RarBits, FillAndRefillMoveTheLastThirtyTwoBytesForward) {
  const Bytes data = testing_support::patternBytes(8192 + 100, 5);
  RarFeed feed = feedOf(data);
  RarBitInput in;
  in.packedLeft = 8192 + 60;  // the member ends before the archive does
  rarFillInput(in, feed);
  EXPECT_EQ(in.readTop, 8192u);
  EXPECT_EQ(in.packedLeft, 60u);
  EXPECT_EQ(in.inBuf[8191], data[8191]);

  in.inAddr = 8170;
  in.inBit = 3;
  rarRefillInput(in, feed);
  EXPECT_EQ(in.inAddr, 10u);
  EXPECT_EQ(in.inBit, 3u);
  EXPECT_EQ(in.readTop, 32u + 60u);
  EXPECT_EQ(in.packedLeft, 0u);
  for (std::size_t i = 0; i < 32; ++i) ASSERT_EQ(in.inBuf[i], data[8160 + i]) << i;
  for (std::size_t i = 0; i < 60; ++i) ASSERT_EQ(in.inBuf[32 + i], data[8192 + i]) << i;
  // Bytes past the loaded ones keep what they held.
  EXPECT_EQ(in.inBuf[92], data[92]);

  // Nothing left to read: readTop falls to the new read position.
  in.inAddr = 8165;
  rarRefillInput(in, feed);
  EXPECT_EQ(in.inAddr, 5u);
  EXPECT_EQ(in.readTop, 5u);
  EXPECT_EQ(in.inBuf[40], data[8192 + 8]);  // from inBuf[8168] of the previous load
}

TEST(RarBits, LoadsTakeHeldBytesFirstAndFlagALoadServedShortBeforeTheEnd) {
  const Bytes data = testing_support::patternBytes(8192 + 8160 + 50, 9);
  RarFeed feed;
  feed.nextIn = data.data();
  feed.availIn = 100;
  rarHoldInput(feed);
  EXPECT_EQ(feed.heldCount, 100u);
  EXPECT_EQ(feed.availIn, 0u);
  EXPECT_EQ(feed.nextIn, data.data() + 100);
  feed.availIn = 8192 + 8160 - 100 - 10;  // ten short of the refill

  RarBitInput in;
  in.packedLeft = static_cast<std::uint32_t>(data.size());
  rarFillInput(in, feed);
  EXPECT_EQ(feed.heldCount, 0u);
  EXPECT_FALSE(feed.starved);
  for (std::size_t i = 0; i < 8192; ++i) ASSERT_EQ(in.inBuf[i], data[i]) << i;

  // A refill that finds fewer bytes than it wants while more may come.
  in.inAddr = 8170;
  rarRefillInput(in, feed);
  EXPECT_TRUE(feed.starved);
  EXPECT_EQ(in.readTop, 32u + 8150u);
  EXPECT_EQ(in.packedLeft, 60u);

  // The same refill at the end of the input is what a read at the end of
  // the archive gives.
  RarBitInput atEnd;
  atEnd.packedLeft = static_cast<std::uint32_t>(data.size());
  const Bytes offered(data.begin(), data.end() - 60);
  RarFeed ended = rar_test::feedOf(offered);
  rarFillInput(atEnd, ended);
  atEnd.inAddr = 8170;
  rarRefillInput(atEnd, ended);
  EXPECT_FALSE(ended.starved);
  EXPECT_TRUE(atEnd == in);
}

TEST(RarBits, MakeDecodeTableBuildsCanonicalLimitsAndKeepsUnfilledSymbols) {
  RarDecodeTable t;
  t.decodeNum[4] = 77;
  // Only the low four bits count: 0x13 is length 3.
  const std::uint8_t lengths[] = {2, 0, 1, 3, 0x13};
  rarMakeDecodeTable(lengths, t, 5);
  EXPECT_EQ(t.maxNum, 5u);
  const std::array<std::uint32_t, 16> len = {0, 0x8000, 0xC000, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                                             0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  const std::array<std::uint32_t, 16> pos = {0, 0, 1, 2, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4};
  EXPECT_EQ(t.decodeLen, len);
  EXPECT_EQ(t.decodePos, pos);
  EXPECT_EQ(t.decodeNum[0], 2u);
  EXPECT_EQ(t.decodeNum[1], 0u);
  EXPECT_EQ(t.decodeNum[2], 3u);
  EXPECT_EQ(t.decodeNum[3], 4u);
  EXPECT_EQ(t.decodeNum[4], 77u);

  // Codes 0, 10, 110, 111.
  BitWriter w;
  w.put(0b0, 1);
  w.put(0b10, 2);
  w.put(0b110, 3);
  w.put(0b111, 3);
  RarBitInput in = inputOf(w);
  EXPECT_EQ(rarDecodeSymbol(in, t), 2u);
  EXPECT_EQ(rarDecodeSymbol(in, t), 0u);
  EXPECT_EQ(rarDecodeSymbol(in, t), 3u);
  EXPECT_EQ(rarDecodeSymbol(in, t), 4u);
  EXPECT_EQ(bitPos(in), 9u);

  // Sixteen 1 bits read as 0xFFFE: below the capped limit of length 3, so
  // the code 111 is found, not the unfilled slot behind it.
  RarBitInput ones = inputOf(Bytes{0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(rarDecodeSymbol(ones, t), 4u);
  EXPECT_EQ(bitPos(ones), 3u);
}

TEST(RarBits, EmptyTableTakesFifteenBitsAndReadsStaleSymbols) {
  RarDecodeTable t;
  for (std::uint32_t i = 0; i < 19; ++i) t.decodeNum[i] = 100 + i;
  const std::array<std::uint8_t, 19> zeros{};
  rarMakeDecodeTable(zeros.data(), t, 19);
  struct Case {
    std::uint32_t window;
    std::uint32_t symbol;
  };
  // Index B / 2, or 0 once that reaches the alphabet size.
  for (const Case c : {Case{0x0024, 118}, Case{0x0025, 118}, Case{0x0007, 103}, Case{0x0026, 100}, Case{0xFFFF, 100}}) {
    BitWriter w;
    w.put(c.window, 16);
    RarBitInput in = inputOf(w);
    EXPECT_EQ(rarDecodeSymbol(in, t), c.symbol) << c.window;
    EXPECT_EQ(bitPos(in), 15u);
  }
}

TEST(RarBits, LookupByTheFirstBitsAgreesWithTheSearchForEveryWindow) {
  // Code lengths of every kind: short, long, none, over-subscribed (more
  // codes than bits allow), and slots left from an earlier build.
  std::mt19937 random(11);
  const std::uint32_t sizes[] = {19, 28, 48, 257, 298};
  for (int round = 0; round < 40; ++round) {
    const std::uint32_t size = sizes[round % 5];
    const std::uint32_t longest = 1 + round % 15;
    std::vector<std::uint8_t> lengths(size);
    for (auto& l : lengths) l = static_cast<std::uint8_t>(random() % 3 == 0 ? 0 : 1 + random() % longest);
    RarDecodeTable t;
    for (std::uint32_t i = 0; i < kRarMainSymbols; ++i) t.decodeNum[i] = 1000 + i;
    rarMakeDecodeTable(lengths.data(), t, size);
    for (std::uint32_t window = 0; window < 0x10000; ++window) {
      // The canonical search, length by length.
      const std::uint32_t b = window & 0xFFFE;
      std::uint32_t len = 1;
      while (len < 15 && b >= t.decodeLen[len]) ++len;
      std::uint32_t index = t.decodePos[len] + ((b - t.decodeLen[len - 1]) >> (16 - len));
      if (index >= t.maxNum) index = 0;

      RarBitInput in = inputOf(Bytes{std::uint8_t(window >> 8), std::uint8_t(window), 0, 0});
      const std::uint32_t symbol = rarDecodeSymbol(in, t);
      if (symbol != t.decodeNum[index] || bitPos(in) != len) {
        FAIL() << "round " << round << " window " << window << ": symbol " << symbol << " length " << bitPos(in)
               << ", the search gives " << t.decodeNum[index] << " length " << len;
      }
    }
  }
}

// Reads one table block from the stream and returns the tables.
RarTables readTables(const Bytes& stream, RarTables t = {}) {
  RarFeed nothing = endOfInput();
  RarBitInput in = inputOf(stream);
  rarReadTables(in, t, nothing);
  return t;
}

TEST(RarBits, NewLengthsAddToOldOnesOnlyWhenTheSecondBitIsSet) {
  StreamWriter s;
  s.tableHeader(false, false);
  s.lengthSymbol(14);
  s.lengthSymbol(3);
  s.lengthSymbol(18);
  s.bits(127, 7);
  s.lengthSymbol(18);
  s.bits(127, 7);
  s.lengthSymbol(18);
  s.bits(76, 7);  // 87 zeros: 2 + 138 + 138 + 87 = 365, short of 374
  for (int i = 0; i < 9; ++i) s.lengthSymbol(i == 8 ? 7 : 0);
  RarTables t = readTables(s.bytes());
  EXPECT_EQ(t.oldLengths[0], 14u);
  EXPECT_EQ(t.oldLengths[1], 3u);
  EXPECT_EQ(t.oldLengths[373], 7u);
  EXPECT_FALSE(t.audioBlock);

  // Second bit set: (5 + 14) & 15 = 3 and (15 + 3) & 15 = 2.
  StreamWriter keep;
  keep.tableHeader(false, true);
  keep.lengthSymbol(5);
  keep.lengthSymbol(15);
  keep.lengthSymbol(18);
  keep.bits(127, 7);
  keep.lengthSymbol(18);
  keep.bits(127, 7);
  keep.lengthSymbol(18);
  keep.bits(127, 7);
  RarTables kept = readTables(keep.bytes(), t);
  EXPECT_EQ(kept.oldLengths[0], 3u);
  EXPECT_EQ(kept.oldLengths[1], 2u);
  EXPECT_EQ(kept.oldLengths[373], 0u);

  // Second bit clear: the old lengths are dropped first.
  StreamWriter fresh;
  fresh.tableHeader(false, false);
  fresh.lengthSymbol(5);
  fresh.lengthSymbol(15);
  for (int i = 0; i < 3; ++i) {
    fresh.lengthSymbol(18);
    fresh.bits(127, 7);
  }
  RarTables cleared = readTables(fresh.bytes(), t);
  EXPECT_EQ(cleared.oldLengths[0], 5u);
  EXPECT_EQ(cleared.oldLengths[1], 15u);
}

TEST(RarBits, RunsRepeatAndAreCutAtTheTableEnd) {
  StreamWriter s;
  s.tableHeader(false, false);
  s.lengthSymbol(16);  // at position 0: repeats 0
  s.bits(3, 2);        // six times
  for (int i = 6; i < 298; ++i) s.lengthSymbol(9);
  s.lengthSymbol(16);  // 298..301 repeat 9
  s.bits(1, 2);
  s.lengthSymbol(17);  // 302..311 zeros
  s.bits(7, 3);
  for (int i = 312; i < 370; ++i) s.lengthSymbol(6);
  s.lengthSymbol(18);  // 370..373, the rest of its 138 dropped
  s.bits(127, 7);
  const std::size_t used = s.w.bitCount();
  s.bits(0x1FF, 9);  // whatever follows is not part of the block

  RarBitInput in = inputOf(s.bytes());
  RarTables t;
  RarFeed nothing = endOfInput();
  rarReadTables(in, t, nothing);
  EXPECT_EQ(bitPos(in), used);
  for (std::size_t i = 0; i < 1028; ++i) {
    const std::uint8_t want = i < 6 ? 0 : i < 302 ? 9 : i < 312 ? 0 : i < 370 ? 6 : 0;
    ASSERT_EQ(t.oldLengths[i], want) << i;
  }
  // Main symbols 6..301 have 9-bit codes in order: code 0 is symbol 6.
  EXPECT_EQ(t.main.decodeNum[0], 6u);
  EXPECT_EQ(t.main.decodeNum[291], 297u);
  // Distance slots 14..47 (length 6) come before slots 0..3 (length 9).
  EXPECT_EQ(t.dist.decodeNum[0], 14u);
  EXPECT_EQ(t.dist.decodeNum[34], 0u);
  EXPECT_EQ(t.dist.decodeNum[37], 3u);
  EXPECT_EQ(t.len.decodeNum[23], 23u);
}

TEST(RarBits, AudioBlockSetsChannelsAndRestartsTheChannelOrderWhenItShrinks) {
  struct Case {
    unsigned channels;
    std::uint32_t currentBefore;
    std::uint32_t currentAfter;
  };
  for (const Case c : {Case{2, 3, 0}, Case{2, 2, 0}, Case{2, 1, 1}, Case{4, 3, 3}, Case{1, 0, 0}}) {
    StreamWriter s;
    s.audioTables(c.channels);
    RarTables before;
    before.currentChannel = c.currentBefore;
    RarBitInput in = inputOf(s.bytes());
    RarFeed nothing = endOfInput();
    rarReadTables(in, before, nothing);
    EXPECT_TRUE(before.audioBlock);
    EXPECT_EQ(before.channels, c.channels);
    EXPECT_EQ(before.currentChannel, c.currentAfter);
    EXPECT_EQ(bitPos(in), 4u + 76u + 5u * 257u * c.channels);
    for (std::size_t i = 0; i < 1028; ++i) ASSERT_EQ(before.oldLengths[i], i < 257u * c.channels ? 9u : 0u) << i;
    for (unsigned k = 0; k < c.channels; ++k) {
      EXPECT_EQ(before.audio[k].maxNum, 257u);
      EXPECT_EQ(before.audio[k].decodeNum[256], 256u);
    }
  }
}

TEST(RarBits, TableReadingRefillsNearTheEndOfTheBuffer) {
  // The block starts 20 bytes before the end of the first 8192 bytes, so
  // its lengths straddle a refill.
  StreamWriter s;
  s.lzTables();
  Bytes data(8172, 0);
  const Bytes block = s.bytes();
  data.insert(data.end(), block.begin(), block.end());
  RarFeed feed = feedOf(data);
  RarBitInput in;
  in.packedLeft = static_cast<std::uint32_t>(data.size());
  rarFillInput(in, feed);
  in.inAddr = 8172;
  RarTables t;
  rarReadTables(in, t, feed);
  EXPECT_EQ(bitPos(in) + 8160 * 8, 8172u * 8 + 2 + 76 + 5 * 374);
  for (std::size_t i = 0; i < 374; ++i) ASSERT_EQ(t.oldLengths[i], i < 298 ? 9u : i < 346 ? 6u : 5u) << i;
}

}  // namespace
