// SPDX-License-Identifier: MIT
#include "archive/rar/rar_audio.h"

#include <gtest/gtest.h>

#include "archive/rar/rar_decoder_stream.h"
#include "archive/rar/rar_unpack.h"

using namespace nolt;
using namespace nolt::archive;

namespace {

using rar_test::Bytes;
using rar_test::StreamWriter;
using rar_test::unpackStream;

using Difs = std::array<std::uint32_t, 11>;

TEST(RarAudio, FirstBytesAfterAReset) {
  RarAudioState a;
  EXPECT_EQ(rarDecodeAudio(a, 0, 0), 0u);
  EXPECT_EQ(a.channel[0].lastChar, 0);
  EXPECT_EQ(a.channel[0].byteCount, 1u);

  RarAudioState b;
  // The delta is subtracted from the prediction, which is 0 without history: 0 - 1 = -1, returned
  // as the byte 0xFF but kept signed in lastChar.
  EXPECT_EQ(rarDecodeAudio(b, 2, 1), 0xFFu);
  EXPECT_EQ(b.channel[2].lastChar, -1);
  EXPECT_EQ(b.channel[2].lastDelta, -1);
  // channelDelta is shared by the channels and takes the latest lastDelta, whichever channel it
  // came from. byteCount is per channel, so channel 0 has still counted nothing.
  EXPECT_EQ(b.channelDelta, -1);
  EXPECT_EQ(b.channel[0].byteCount, 0u);
}

TEST(RarAudio, PredictsFromWeightsHistoryAndTheOtherChannel) {
  RarAudioState a;
  RarAudioChannel& v = a.channel[1];
  v.lastChar = 10;
  v.lastDelta = 3;
  v.d1 = 2;
  v.d2 = 1;
  v.d3 = -4;
  v.k1 = 2;
  v.k2 = -1;
  v.k3 = 3;
  v.k4 = 1;
  v.k5 = -2;
  // The fifth weight multiplies this shared value, not the channel's own history: -2 * 5 is the
  // -10 in the sum below.
  a.channelDelta = 5;
  // History becomes d1 3, d2 1, d3 1, d4 -4; P = 80 + 6 - 1 + 3 - 4 - 10 = 74,
  // predicted 9; delta 0x85 gives 9 - 133 = -124, and I = -123 * 8.
  EXPECT_EQ(rarDecodeAudio(a, 1, 0x85), 0x84u);
  EXPECT_EQ(v.d1, 3);
  EXPECT_EQ(v.d2, 1);
  EXPECT_EQ(v.d3, 1);
  EXPECT_EQ(v.d4, -4);
  EXPECT_EQ(v.lastChar, -124);
  EXPECT_EQ(v.lastDelta, 122);  // low byte of -134
  EXPECT_EQ(a.channelDelta, 122);
  // The sums grow by |I|, then by |I - x| and |I + x| for x = d1 to d4 and the channelDelta from
  // before the call. With I = -984 and d1 = 3 the first three are 984, 987 and 981; the last two
  // use 5, not the new 122.
  EXPECT_EQ(v.dif, (Difs{984, 987, 981, 985, 983, 985, 983, 980, 988, 989, 979}));

  // A negative sum shifts arithmetically: -800 >> 3 = -100, low byte 156.
  RarAudioState b;
  b.channel[0].lastChar = -100;
  EXPECT_EQ(rarDecodeAudio(b, 0, 200), 0xD4u);  // 156 - 200 = -44
  // The change in output, -44 - (-100), not the delta that was passed in.
  EXPECT_EQ(b.channel[0].lastDelta, 56);
  EXPECT_EQ(b.channel[0].lastChar, -44);
}

// At a channel's every 32nd byte the index of the smallest sum picks the step: 0 changes nothing,
// 2j - 1 lowers weight kj and 2j raises it. A weight steps down only from -16 or above and up only
// from below 16, so steps end within -17 to 16.
TEST(RarAudio, AdaptsOneWeightTowardTheSmallestErrorSum) {
  struct Case {
    // The call counts its own byte first, so 31 and 63 reach a multiple of 32 and 30 does not.
    std::uint32_t byteCountBefore;
    Difs dif;
    std::array<std::int32_t, 5> kBefore;
    std::array<std::int32_t, 5> kAfter;
  };
  const Difs flat{};
  const auto only = [](std::size_t i, std::uint32_t low) {
    Difs d;
    d.fill(100);
    d[i] = low;
    return d;
  };
  // Indexes 3 and 5 tie at 7; taking the later one would lower k3 instead of k2.
  Difs tie = only(3, 7);
  tie[5] = 7;
  const Case cases[] = {
      {31, flat, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},                // all equal: index 0
      {31, only(0, 7), {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},
      {31, only(3, 7), {0, 0, 0, 0, 0}, {0, -1, 0, 0, 0}},
      {31, tie, {0, 0, 0, 0, 0}, {0, -1, 0, 0, 0}},                 // the first smallest wins
      {31, only(1, 7), {-16, 0, 0, 0, 0}, {-17, 0, 0, 0, 0}},
      {31, only(1, 7), {-17, 0, 0, 0, 0}, {-17, 0, 0, 0, 0}},
      {31, only(2, 7), {15, 0, 0, 0, 0}, {16, 0, 0, 0, 0}},
      {31, only(2, 7), {16, 0, 0, 0, 0}, {16, 0, 0, 0, 0}},
      {31, only(6, 7), {0, 0, 0, 0, 0}, {0, 0, 1, 0, 0}},
      {31, only(7, 7), {0, 0, 0, 0, 0}, {0, 0, 0, -1, 0}},
      {31, only(9, 0), {0, 0, 0, 0, -16}, {0, 0, 0, 0, -17}},
      {31, only(10, 0), {0, 0, 0, 0, 16}, {0, 0, 0, 0, 16}},
      {63, only(4, 7), {0, 0, 0, 0, 0}, {0, 1, 0, 0, 0}},
      {30, only(3, 7), {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},           // 31st byte: no adaptation
  };
  for (std::size_t n = 0; n < std::size(cases); ++n) {
    const Case& c = cases[n];
    RarAudioState a;
    RarAudioChannel& v = a.channel[3];
    v.byteCount = c.byteCountBefore;
    v.dif = c.dif;
    v.k1 = c.kBefore[0];
    v.k2 = c.kBefore[1];
    v.k3 = c.kBefore[2];
    v.k4 = c.kBefore[3];
    v.k5 = c.kBefore[4];
    // Zero history and delta 0 add nothing to the sums.
    rarDecodeAudio(a, 3, 0);
    EXPECT_EQ((std::array<std::int32_t, 5>{v.k1, v.k2, v.k3, v.k4, v.k5}), c.kAfter) << n;
    // The sums are cleared at the 32-byte mark even when no weight moved.
    EXPECT_EQ(v.dif, (c.byteCountBefore + 1) % 32 == 0 ? Difs{} : c.dif) << n;
  }
}

TEST(RarAudio, AdaptationCountsBytesPerChannel) {
  RarAudioState a;
  Difs d;
  d.fill(100);
  // Index 2 as the smallest raises k1.
  d[2] = 0;
  a.channel[0].dif = d;
  a.channel[1].dif = d;
  // Each channel gets 31 bytes, one short of adapting; a count over the whole stream would have
  // adapted already.
  for (int i = 0; i < 62; ++i) rarDecodeAudio(a, static_cast<std::uint32_t>(i % 2), 0);
  EXPECT_EQ(a.channel[0].k1, 0);
  EXPECT_EQ(a.channel[1].k1, 0);
  rarDecodeAudio(a, 0, 0);  // 63rd byte of the stream, 32nd of channel 0
  EXPECT_EQ(a.channel[0].k1, 1);
  EXPECT_EQ(a.channel[1].k1, 0);
  rarDecodeAudio(a, 1, 0);
  EXPECT_EQ(a.channel[1].k1, 1);
}

TEST(RarAudio, StreamSpreadsBytesOverChannelsEachWithItsOwnTable) {
  // Different codes per channel, so a byte decoded with another channel's
  // table would come out wrong.
  std::vector<std::uint8_t> lengths(257, 9);
  for (int i = 0; i < 257; ++i) lengths.push_back(i < 128 ? 8 : 9);
  lengths.insert(lengths.end(), 257, 10);
  StreamWriter s;
  s.tables(lengths, true, 3);
  const Bytes deltas = {3, 250, 128, 7, 0, 1, 99, 200, 64, 17};
  // Ten deltas in rotation: four for channel 0, three each for channels 1 and 2.
  for (std::size_t i = 0; i < deltas.size(); ++i) s.audioSymbol(static_cast<unsigned>(i % 3), deltas[i]);
  // Channel 1 is next; a block of one channel restarts the order at 0.
  s.audioSymbol(1, 256);
  s.audioTables(1, true);
  const Bytes more = {5, 6};
  for (auto d : more) s.audioSymbol(0, d);

  Bytes want;
  // One model runs through both blocks, because new tables leave the predictor state in place. It
  // calls the same rarDecodeAudio, so this checks tables and channel order, not the arithmetic.
  RarAudioState model;
  for (std::size_t i = 0; i < deltas.size(); ++i) want.push_back(rarDecodeAudio(model, static_cast<std::uint32_t>(i % 3), deltas[i]));
  for (auto d : more) want.push_back(rarDecodeAudio(model, 0, d));

  RarUnpacker u;
  const auto out = unpackStream(u, s.bytes(), static_cast<std::uint32_t>(want.size()));
  EXPECT_EQ(out.buffer, want);
  EXPECT_EQ(u.tables.channels, 1u);
  // Four bytes from the first block and two from the second.
  EXPECT_EQ(u.audio.channel[0].byteCount, 6u);
  // Symbol 256 was read with channel 1's table but is not an audio byte, so it is not counted.
  EXPECT_EQ(u.audio.channel[1].byteCount, 3u);
  EXPECT_EQ(u.audio.channel[2].byteCount, 3u);
  EXPECT_EQ(u.audio.channel[2].lastChar, model.channel[2].lastChar);
}

}  // namespace
