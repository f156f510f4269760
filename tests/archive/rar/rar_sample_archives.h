// SPDX-License-Identifier: MIT
// Archives that together use every construct of RAR 2.0 streams, shared by
// the tests that extract them with an independent tool and with our reader.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "support/rar_writer.h"

namespace rar_samples {

using namespace rar_writer;

struct Sample {
  std::string name;
  std::vector<Member> members;
  ArchiveOptions options;
  // Asserts that the written streams hold what the sample is meant to cover.
  void (*covers)(const Stats&);
  // False where unar, run as a black box, does not extract the archive to
  // the bytes our reader's rules give; such samples are checked by our reader only.
  bool unarAgrees = true;
};

inline void PrintTo(const Sample& s, std::ostream* os) { *os << s.name; }

// Empty when equal, else the sizes and where the two first differ.
inline std::string difference(const Bytes& got, const Bytes& want) {
  if (got == want) return "";
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size()) + ", first difference at " +
         std::to_string(i);
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Random bytes: they barely compress, so a stream quickly spans far distances.
inline Bytes noise(std::size_t size, std::uint32_t seed) {
  Bytes b(size);
  std::uint32_t x = seed * 2654435761u + 99u;
  for (auto& c : b) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<std::uint8_t>(x >> 24);
  }
  return b;
}

// Every main-table symbol kind with its length and distance ranges, table
// switches with and without the previous lengths, all in one LZ stream.
inline std::vector<Token> everyLzConstruct() {
  std::vector<Token> t;
  t.push_back(literals("RAR 2.0 every construct: "));
  t.push_back(greedy(sampleText(3000, 3)));
  // Short matches: every one of the eight distance slots, at both ends.
  for (std::uint32_t d : {1u, 4u, 5u, 8u, 9u, 16u, 17u, 32u, 33u, 64u, 65u, 128u, 129u, 192u, 193u, 256u}) {
    t.push_back(shortMatch(d));
  }
  // Lengths at both ends of every length slot, short distances.
  for (std::uint32_t len : {3u, 10u, 11u, 12u, 13u, 18u, 19u, 34u, 35u, 66u, 67u, 130u, 131u, 194u, 258u}) {
    t.push_back(match(len, len % 97 + 1));
    t.push_back(literals(Bytes{static_cast<std::uint8_t>(len)}));
  }
  t.push_back(repeatLast());
  t.push_back(repeatLast());
  t.push_back(lzTables(true));  // mid-stream switch, lengths as differences
  t.push_back(greedy(noise(300000, 5)));
  // Distances at both ends of every distance slot the data reaches so far.
  for (std::uint32_t d = 1; d <= 131072; d *= 2) {
    t.push_back(match(6, d));
    t.push_back(match(6, d + d / 2 + 1));
  }
  t.push_back(match(6, 262144));
  // Far distances: the length grows by 1 from 0x2000 and by 2 from 0x40000.
  t.push_back(match(4, 0x2000));
  t.push_back(match(259, 0x2000));
  t.push_back(match(5, 0x40000));
  t.push_back(match(260, 0x40001));
  t.push_back(match(3, 0x1FFF));
  t.push_back(lzTables(false));  // mid-stream switch from a clean set
  // Old distances 1 to 4 back, with every length adjustment (0x101, 0x2000, 0x40000).
  t.push_back(match(3, 0x100));
  t.push_back(match(4, 0x101));
  t.push_back(match(5, 0x2000));
  t.push_back(match(6, 0x40000));
  t.push_back(oldDistance(4, 2));    // 0x100: no adjustment, shortest length
  t.push_back(oldDistance(4, 3));    // 0x101: +1
  t.push_back(oldDistance(4, 4));    // 0x2000: +2
  t.push_back(oldDistance(4, 5));    // 0x40000: +3
  t.push_back(oldDistance(1, 260));  // longest
  t.push_back(oldDistance(2, 40));
  t.push_back(oldDistance(3, 9));
  t.push_back(repeatLast());
  t.push_back(literals("end"));
  return t;
}

inline void coversEveryLzConstruct(const Stats& s) {
  EXPECT_GT(s.literals, 0u);
  EXPECT_GT(s.matches, 0u);
  EXPECT_GT(s.matchesPlus1, 0u);
  EXPECT_GT(s.matchesPlus2, 0u);
  EXPECT_GE(s.repeatLast, 3u);
  for (int k = 0; k < 4; ++k) {
    EXPECT_GT(s.oldDistance[k], 0u) << k;
    EXPECT_GT(s.oldDistanceAdjust[k], 0u) << k;
  }
  EXPECT_GE(s.shortMatches, 16u);
  EXPECT_EQ(s.tableSwitches, 2u);
  EXPECT_EQ(s.tablesKeptOld, 2u);  // the first set and the first switch
  for (int sym : {16, 17, 18}) EXPECT_GT(s.lengthSymbols[sym], 0u) << sym;
}

// Literal counts in a Fibonacci series give the deepest possible codes.
inline std::vector<Token> fibonacciLiterals(int symbols) {
  Bytes b;
  std::uint32_t f0 = 1, f1 = 1;
  for (int i = 0; i < symbols; ++i) {
    b.insert(b.end(), f0, static_cast<std::uint8_t>('A' + i));
    const std::uint32_t f2 = f0 + f1;
    f0 = f1;
    f1 = f2;
  }
  return {literals(b)};
}

inline std::vector<Token> audioStream(std::uint32_t channels) {
  const std::uint32_t other = channels == 4 ? 1 : channels + 1;
  return {literals("audio follows"),
          audioTables(channels),
          audio(sampleAudio(20000, channels, channels)),
          lzTables(false),
          greedy(sampleText(5000, channels)),
          audioTables(channels),
          audio(sampleAudio(7001, channels, channels + 10)),
          audioTables(other),  // switch inside audio mode (symbol 256)
          audio(sampleAudio(3000, other, 3)),
          lzTables(true),
          literals("done")};
}

inline void coversAudio(const Stats& s) {
  EXPECT_GE(s.audioBytes, 30001u);
  EXPECT_EQ(s.tableSwitches, 5u);
}

inline std::vector<Sample> allSamples() {
  std::vector<Sample> v;
  v.push_back({"StoredAndCompressed",
               {storedMember("ROM.BIN", noise(40000, 1)), storedMember("EMPTY.BIN", {}),
                compressedMember("TEXT.TXT", {greedy(sampleText(70000, 1))}), compressedMember("NONE.TXT", {})},
               {false, Marker::Rar, true},
               [](const Stats& s) {
                 EXPECT_GT(s.matches, 0u);
                 EXPECT_EQ(s.tableBlocks, 2u);
               }});
  v.push_back({"EveryLzConstruct", {compressedMember("LZ.BIN", everyLzConstruct())}, {}, coversEveryLzConstruct});
  v.push_back({"LongestCodes",
               {compressedMember("FIB16.TXT", fibonacciLiterals(16)), compressedMember("FIB24.TXT", fibonacciLiterals(24))},
               {},
               [](const Stats& s) { EXPECT_EQ(s.maxCodeLength, 15u); }});
  for (std::uint32_t c = 1; c <= 4; ++c) {
    v.push_back({"Audio" + std::to_string(c) + "Channels",
                 {compressedMember("WAVE.RAW", audioStream(c))},
                 {},
                 coversAudio});
  }
  v.push_back({"AudioFromTheStart",
               {compressedMember("PCM.RAW", {audioTables(2), audio(sampleAudio(9000, 2, 9))})},
               {},
               [](const Stats& s) { EXPECT_EQ(s.audioBlocks[1], 1u); }});
  // Four channels with channel 3 next, then two: the order restarts at
  // channel 0; then two again with channel 1 next, which goes on at channel 1.
  v.push_back({"AudioChannelsDrop",
               {compressedMember("DROP.RAW", {audioTables(4), audio(sampleAudio(4003, 4, 2)), audioTables(2),
                                              audio(sampleAudio(3001, 2, 4)), audioTables(2, false),
                                              audio(sampleAudio(2000, 2, 5))})},
               {},
               [](const Stats& s) {
                 EXPECT_EQ(s.audioBlocks[3], 1u);
                 EXPECT_EQ(s.audioBlocks[1], 2u);
               }});
  // Two channels stopped after channel 0, then three: the next byte is on
  // channel 1, since only a channel beyond the new count restarts the order.
  v.push_back({"AudioChannelCountRises",
               {compressedMember("RISE.RAW", {audioTables(2), audio(sampleAudio(3001, 2, 4)), audioTables(3, false),
                                              audio(sampleAudio(2000, 3, 5))})},
               {},
               [](const Stats& s) {
                 EXPECT_EQ(s.audioBlocks[1], 1u);
                 EXPECT_EQ(s.audioBlocks[2], 1u);
               }});
  {
    // Members that match into earlier members, one that switches to audio
    // mode, one that switches back, an empty one at the end.
    const Bytes first = sampleText(60000, 7);
    v.push_back({"Solid",
                 {compressedMember("A.TXT", {greedy(first)}),
                  compressedMember("B.TXT", {greedy(concat({sampleText(30000, 7), sampleText(9000, 8)}))}),
                  compressedMember("C.RAW", {audioTables(2), audio(sampleAudio(12000, 2, 1))}),
                  compressedMember("D.TXT", {lzTables(true), greedy(concat({sampleText(20000, 7), first}))}),
                  compressedMember("E.TXT", {greedy(first)}), compressedMember("F.TXT", {})},
                 {true, Marker::Rar, false},
                 [](const Stats& s) {
                   EXPECT_EQ(s.tableBlocks, 3u);
                   EXPECT_EQ(s.tableSwitches, 2u);
                 }});
    // The tables of the next member written after a member's last byte.
    Member b = compressedMember("B.RAW", {audioTables(3), audio(sampleAudio(9000, 3, 2))});
    b.tablesInPrevious = true;
    Member c = compressedMember("C.TXT", {lzTables(true), greedy(first)});
    c.tablesInPrevious = true;
    v.push_back({"SolidTablesAfterLastByte",
                 {compressedMember("A.TXT", {greedy(first)}), b, c},
                 {true, Marker::Rar, false},
                 [](const Stats& s) { EXPECT_EQ(s.trailingTables, 2u); },
                 false});
    // A stored member inside a solid stream leaves the window alone.
    v.push_back({"SolidWithStoredMember",
                 {compressedMember("A.TXT", {greedy(first)}), storedMember("S.BIN", noise(5000, 3)),
                  compressedMember("B.TXT", {greedy(first)})},
                 {true, Marker::Rar, false},
                 [](const Stats& s) { EXPECT_EQ(s.tableBlocks, 1u); },
                 false});
  }
  // Streams that end with their last bit: nothing to read ahead into (unar
  // needs a few bytes of slack and fails on the second member).
  v.push_back({"NoSlackAfterStreams",
               {compressedMember("P.TXT", {greedy(sampleText(3000, 2))}),
                compressedMember("Q.RAW", {audioTables(1), audio(sampleAudio(3000, 1, 4)), audioTables(1, false),
                                           audio(sampleAudio(2000, 1, 5))})},
               {false, Marker::Rar, false, 0},
               [](const Stats& s) { EXPECT_EQ(s.audioBlocks[0], 2u); },
               false});
  v.push_back({"UniqueMarker",
               {compressedMember("U.TXT", {greedy(sampleText(3000, 1))}), storedMember("V.BIN", noise(100, 1))},
               {false, Marker::Unique, false},
               [](const Stats& s) { EXPECT_GT(s.matches, 0u); },
               false});
  {
    // More than 1 MiB: the window wraps, and a match reaches back exactly 1 MiB.
    const Bytes head = noise(1 << 20, 11);
    std::vector<Token> t = {greedy(head), match(200, 1 << 20), greedy(concat({sampleText(900000, 12), noise(100000, 13)})),
                            match(258, 1 << 20), greedy(sampleText(300000, 12))};
    v.push_back({"LargerThanWindow", {compressedMember("BIG.BIN", t)}, {}, [](const Stats& s) {
                   EXPECT_TRUE(s.windowWrapped);
                   EXPECT_GT(s.matchesPlus2, 1u);
                 }});
  }
  {
    // A solid stream that wraps the window across members.
    std::vector<Member> ms;
    for (std::uint32_t i = 0; i < 3; ++i) {
      ms.push_back(compressedMember("PART" + std::to_string(i) + ".BIN",
                                    {greedy(concat({noise(500000, 20 + i), sampleText(100000, 20)}))}));
    }
    v.push_back({"SolidLargerThanWindow", ms, {true, Marker::Rar, false},
                 [](const Stats& s) { EXPECT_TRUE(s.windowWrapped); }});
  }
  return v;
}

}  // namespace rar_samples
