// SPDX-License-Identifier: MIT
// The decoder takes its packed data in pieces: however they are cut, it
// produces the same bytes and ends in the same state as when it is handed
// all of them at once, damaged data included.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive/rar/rar_decoder_stream.h"
#include "archive/rar/rar_unpack.h"

using namespace nolt;
using namespace nolt::archive;

namespace {

using rar_test::Bytes;
using rar_test::Feeding;
using rar_test::StreamWriter;
using rar_test::Unpacked;
using rar_test::unpackStream;

// Where the decoder reads member byte b: after k refills inBuf holds the
// member's bytes from 8160 k on.
constexpr std::size_t kBuffer = 8160;

// Literals (and a match now and then) until the stream reaches byte `to`.
void fillTo(StreamWriter& s, std::size_t to, std::uint32_t& n) {
  while (s.w.bitCount() < to * 8) {
    if (++n % 50 == 0) {
      s.match(4, 0, 6, 1);  // 7 bytes at distance 10
    } else {
      s.literal(static_cast<std::uint8_t>((n * 7) ^ (n >> 3)));
    }
  }
}

std::vector<std::uint8_t> lzLengths(std::uint8_t main, std::uint8_t dist, std::uint8_t len) {
  std::vector<std::uint8_t> l(298, main);
  l.insert(l.end(), 48, dist);
  l.insert(l.end(), 28, len);
  return l;
}

struct Member {
  Bytes stream;
  std::uint32_t size = 0;  // bytes the stream produces before its last table block
};

// A stream of about four buffers: a table block inside a step where the
// buffer ends (it refills in the middle), an audio stretch with two
// channels, and after the last byte, at `end` in the fourth buffer, a table
// block for a next member, followed by pad zero bytes. Ending at 8100 the
// block straddles a refill. Ending just past 6000, with data beyond the
// buffer, the decoder waits before reading the block, if it has to wait at
// all: no step before it got that close to a refill.
Member richMember(std::size_t end, std::size_t pad) {
  StreamWriter s;
  std::uint32_t n = 0;
  s.lzTables();
  fillTo(s, kBuffer + 8100, n);
  s.newTables();
  s.tables(lzLengths(9, 6, 5), false, 1, true);
  fillTo(s, 2 * kBuffer + 3000, n);
  s.newTables();
  s.audioTables(2);
  std::uint32_t produced = 0;
  for (unsigned i = 0; i < 3000; ++i) s.audioSymbol(i & 1, (i * 37) & 0xFF);
  produced += 3000;
  s.audioSymbol(0, 256);
  s.lzTables(true);
  fillTo(s, 3 * kBuffer + end, n);
  Member m;
  // The bytes up to here: literals produce one, matches seven.
  produced += n - n / 50 + 7 * (n / 50);
  m.size = produced;
  s.newTables();
  s.tables(lzLengths(10, 7, 6), false, 1, true);
  m.stream = s.bytes(pad);
  return m;
}

struct Case {
  std::string name;
  Member member;
  Feeding feeding;            // packedSize only; the pieces vary
  std::uint16_t flags = 0;
  bool continueFromRich = false;  // start from the state the rich member leaves
  std::uint32_t unpackedSize = 0;
};

std::vector<Case> cases() {
  const Member rich = richMember(8100, 8);
  std::vector<Case> v;
  v.push_back({"intact", rich, {}, 0, false, rich.size});
  const Member waits = richMember(kRarNoLoadMark + 1, 3000);
  v.push_back({"intact_tail_after_mark", waits, {}, 0, false, waits.size});
  // Bytes flipped all along, read with the rich member's tables and stale
  // input: garbage, decoded until the data run out.
  Member flipped = rich;
  for (std::size_t i = 300; i < flipped.stream.size(); i += 997) flipped.stream[i] ^= 0x5A;
  v.push_back({"flipped_continuing", flipped, {}, 0x0010, true, rich.size + 50000});
  // The archive ends inside the member's data.
  Member truncated = rich;
  truncated.stream.resize(2 * kBuffer + 5000);
  Feeding longer;
  longer.packedSize = static_cast<std::uint32_t>(rich.stream.size());
  v.push_back({"archive_ends_early", truncated, longer, 0, false, rich.size});
  // The member's packed size ends before its stream does: the decoder reads
  // past its data into whatever its buffer held.
  Feeding shorter;
  shorter.packedSize = static_cast<std::uint32_t>(3 * kBuffer + 100);
  v.push_back({"packed_size_short", rich, shorter, 0, true, rich.size});
  return v;
}

struct Decoded {
  RarUnpacker u;
  Unpacked out;
};

Decoded decode(const Case& c, const RarUnpacker& start, std::vector<std::size_t> pieces) {
  Decoded r{start, {}};
  Feeding f = c.feeding;
  f.pieces = std::move(pieces);
  r.out = unpackStream(r.u, c.member.stream, c.unpackedSize, c.flags, true, f);
  return r;
}

TEST(RarChunkedInput, EveryCuttingGivesTheSameBytesAndState) {
  // The intact streams are well formed: all their bytes come out, and the
  // table block after them (10-bit main codes) is read.
  for (const Case& c : cases()) {
    if (c.name.rfind("intact", 0) != 0) continue;
    RarUnpacker u;
    ASSERT_EQ(unpackStream(u, c.member.stream, c.unpackedSize).delivered, c.member.size) << c.name;
    ASSERT_EQ(u.tables.oldLengths[0], 10u) << c.name;
  }
  RarUnpacker afterRich;
  const Member rich = richMember(8100, 8);
  unpackStream(afterRich, rich.stream, rich.size);

  std::vector<std::vector<std::size_t>> cuttings;
  for (std::size_t n = 1; n <= 40; ++n) cuttings.push_back({n});
  for (std::size_t n : {255u, 1000u, 4095u, 6001u, 8159u, 8160u, 8161u, 8191u, 8192u, 8193u, 16320u, 16384u, 65536u})
    cuttings.push_back({n});
  cuttings.push_back({1, 8191, 3, 8160, 7000, 2, 12000});
  cuttings.push_back({8192, 1});

  bool waitedInTail = false;
  for (const Case& c : cases()) {
    const RarUnpacker start = c.continueFromRich ? afterRich : RarUnpacker{};
    const Decoded whole = decode(c, start, {});
    EXPECT_EQ(whole.out.waits, 0u) << c.name;
    for (const auto& pieces : cuttings) {
      const Decoded cut = decode(c, start, pieces);
      const std::string where = c.name + " cut at " + std::to_string(pieces[0]) + (pieces.size() > 1 ? "..." : "");
      if (pieces.size() > 1 || pieces[0] < c.member.stream.size()) {
        EXPECT_GT(cut.out.waits, 0u) << where;
      }
      EXPECT_EQ(cut.out.delivered, whole.out.delivered) << where;
      EXPECT_EQ(cut.out.buffer, whole.out.buffer) << where;
      EXPECT_TRUE(cut.u.in == whole.u.in) << where;
      EXPECT_TRUE(cut.u.tables == whole.u.tables) << where;
      EXPECT_TRUE(cut.u == whole.u) << where;
      waitedInTail = waitedInTail || cut.out.waitedInTail;
    }
  }
  // The wait before the table block after the last byte was exercised.
  EXPECT_TRUE(waitedInTail);
}

TEST(RarChunkedInput, WaitsWithEveryOfferedByteTakenAndGoesOnWhereItStopped) {
  StreamWriter s;
  s.lzTables();
  Bytes plain;
  for (std::uint32_t i = 0; i < 30000; ++i) {
    plain.push_back(static_cast<std::uint8_t>(i * 7));
    s.literal(plain.back());
  }
  const Bytes stream = s.bytes();
  const std::uint32_t size = static_cast<std::uint32_t>(plain.size());

  RarUnpacker u;
  u.window.assign(kRarWindowSize, 0);
  Bytes output(size, 0);
  RarUnpackJob job;
  job.packedSize = static_cast<std::uint32_t>(stream.size());
  job.unpackedSize = size;
  job.match = true;
  job.output = output.data();

  // Nothing offered: the first load waits.
  EXPECT_EQ(rarUnpack(u, job), RarUnpackStatus::NeedInput);
  EXPECT_EQ(job.phase, RarUnpackPhase::Fill);

  // Less than the first load wants: taken, held, still waiting.
  job.feed.nextIn = stream.data();
  job.feed.availIn = 100;
  EXPECT_EQ(rarUnpack(u, job), RarUnpackStatus::NeedInput);
  EXPECT_EQ(job.feed.availIn, 0u);
  EXPECT_EQ(job.feed.nextIn, stream.data() + 100);
  EXPECT_EQ(job.feed.heldCount, 100u);
  EXPECT_EQ(job.phase, RarUnpackPhase::Fill);
  EXPECT_EQ(u.unpPtr, 0u);

  // The rest of the first buffer: decoding runs until a step could refill.
  job.feed.availIn = 8092;
  EXPECT_EQ(rarUnpack(u, job), RarUnpackStatus::NeedInput);
  EXPECT_EQ(job.phase, RarUnpackPhase::Steps);
  EXPECT_EQ(job.feed.availIn, 0u);
  EXPECT_EQ(job.feed.heldCount, 0u);
  EXPECT_GT(u.in.inAddr, kRarNoLoadMark);
  EXPECT_LE(u.in.inAddr, kRarNoLoadMark + 2);  // a 9-bit literal per step
  EXPECT_EQ(u.in.loaded, 8192u);
  const std::uint32_t decoded = u.unpPtr;
  EXPECT_GT(decoded, 5000u);
  EXPECT_EQ(Bytes(u.window.begin(), u.window.begin() + decoded), Bytes(plain.begin(), plain.begin() + decoded));
  EXPECT_EQ(job.delivered, 0u);

  // Calling again without offering more changes nothing.
  const RarUnpacker before = u;
  EXPECT_EQ(rarUnpack(u, job), RarUnpackStatus::NeedInput);
  EXPECT_TRUE(u == before);

  // The rest, with its end: done, with the bytes and state of one whole feed.
  job.feed.availIn = stream.size() - 8192;
  job.feed.inputEnd = true;
  EXPECT_EQ(rarUnpack(u, job), RarUnpackStatus::Done);
  EXPECT_EQ(job.phase, RarUnpackPhase::Done);
  EXPECT_FALSE(job.feed.starved);
  EXPECT_EQ(job.delivered, size);
  EXPECT_EQ(output, plain);
  // Done is final.
  EXPECT_EQ(rarUnpack(u, job), RarUnpackStatus::Done);
  EXPECT_EQ(job.delivered, size);

  RarUnpacker whole;
  const Unpacked once = unpackStream(whole, stream, size);
  EXPECT_EQ(once.buffer, plain);
  EXPECT_TRUE(u == whole);
}

}  // namespace
