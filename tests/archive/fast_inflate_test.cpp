// SPDX-License-Identifier: MIT
// The whole-buffer path stands only where zlib would give the same result:
// streams that only libdeflate takes, and results that are not clean, are
// left to zlib; clean streams of every block kind are taken.
#include "archive/fast_inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <optional>
#include <string>

#ifdef NOLTSV_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include "support/deflate_writer.h"
#include "support/test_support.h"

using namespace nolt;
using namespace nolt::base;
using namespace nolt::archive;

namespace {

using namespace deflate_test;
using testing_support::Bytes;
using testing_support::patternBytes;

// zlib's verdict on raw deflate data: the output when the stream ends
// within the data having filled exactly outSize bytes.
std::optional<Bytes> zlibInflate(const Bytes& in, std::size_t outSize) {
  z_stream z{};
  // Negative window bits tell zlib to expect raw deflate data without header or checksum, here
  // with a 32 KiB window.
  if (inflateInit2(&z, -15) != Z_OK) return std::nullopt;
  // The spare byte exposes a stream that yields more than outSize. With a buffer of the exact
  // size, it could not be told how much more was to come.
  Bytes out(outSize + 1);
  // next_in may be a pointer to non-const data, depending on how zlib is configured, so a copy is
  // handed over.
  Bytes input = in;
  z.next_in = input.data();
  z.avail_in = uInt(input.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  const int r = inflate(&z, Z_FINISH);
  const std::size_t produced = out.size() - z.avail_out;
  inflateEnd(&z);
  if (r != Z_STREAM_END || produced != outSize) return std::nullopt;
  out.resize(outSize);
  return out;
}

#ifdef NOLTSV_HAVE_LIBDEFLATE
// libdeflate's own verdict: success with every byte used and exactly
// outSize bytes out.
bool libdeflateAloneTakes(const Bytes& in, std::size_t outSize) {
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  Bytes out(outSize);
  std::size_t used = 0, produced = 0;
  // Given places to store both counts, this call accepts unused input and short output as success.
  // The comparisons of used and produced below make the verdict strict.
  const auto r = libdeflate_deflate_decompress_ex(d, in.data(), in.size(), out.data(), out.size(), &used, &produced);
  libdeflate_free_decompressor(d);
  return r == LIBDEFLATE_SUCCESS && used == in.size() && produced == outSize;
}
#endif

// Every eighth byte comes from the pattern and the others from a value that rises by one each 97
// bytes, so the data has both long repeats and literals that do not compress. The value wraps at
// 256: byte 24833 is 0 again.
Bytes image(std::size_t n, std::uint32_t seed = 3) {
  Bytes b = patternBytes(n, seed);
  for (std::size_t i = 0; i < n; ++i)
    if (i % 8 != 0) b[i] = std::uint8_t(i / 97);
  return b;
}

Bytes zlibDeflate(const Bytes& data, int level, int strategy = Z_DEFAULT_STRATEGY) {
  z_stream s{};
  deflateInit2(&s, level, Z_DEFLATED, -15, 8, strategy);
  // With deflateBound bytes of room, a single deflate call with Z_FINISH can complete the stream,
  // so no loop is needed. The bound depends on the settings, so it is asked for after
  // deflateInit2.
  Bytes out(deflateBound(&s, uLong(data.size())) + 64);
  Bytes input = data;
  s.next_in = input.data();
  s.avail_in = uInt(input.size());
  s.next_out = out.data();
  s.avail_out = uInt(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

// 50000 bytes in two stored blocks, not the last, for matches reaching
// beyond 32 KiB.
void farHistory(BitWriter& w) {
  // The highest distance code deflate allows, 29, starts at 24577 and has 13 extra bits. 50000
  // bytes of history are enough for any distance of that size.
  const Bytes data = patternBytes(50000, 9);
  storedBlock(w, false, Bytes(data.begin(), data.begin() + 30000));
  storedBlock(w, false, Bytes(data.begin() + 30000, data.end()));
}

// The stream is built by a function when its test runs. outSize is the number of bytes libdeflate
// makes of it.
struct Odd {
  const char* label;
  std::function<Bytes()> make;
  std::size_t outSize;
};

// GoogleTest finds this by argument lookup and prints the label for a failing case instead of the
// raw bytes of the struct.
void PrintTo(const Odd& c, std::ostream* os) { *os << c.label; }

// Streams libdeflate inflates and zlib refuses.
const Odd kLibdeflateOnly[] = {
    {"FixedLengthCode286",
     [] {
       BitWriter w;
       FixedBlock b(w, true);
       b.symbol('A');
       // Deflate assigns no length to code 286, though the fixed code has a bit pattern for it.
       // libdeflate reads it as 258, which with the literal before it gives 259 bytes.
       b.symbol(286);
       b.distance(0, 0, 0);
       b.end();
       return w.bytes();
     },
     259},
    {"FixedLengthCode287",
     [] {
       BitWriter w;
       FixedBlock b(w, true);
       b.symbol('A');
       b.symbol(287);
       b.distance(0, 0, 0);
       b.end();
       return w.bytes();
     },
     259},
    {"FixedDistanceCode30AfterStoredBlocks",
     [] {
       BitWriter w;
       farHistory(w);
       FixedBlock b(w, true);
       // Length code 257 is a match of 3 bytes, so the output is 50000 + 3. Distance code 30 has a
       // pattern in the fixed code but no meaning in deflate.
       b.symbol(257);
       b.distance(30, 0, 13);
       b.end();
       return w.bytes();
     },
     50003},
    {"FixedDistanceCode31InAnEarlierBlock",
     [] {
       BitWriter w;
       farHistory(w);
       // This block is not the last, so a check of the final block alone would miss the bad
       // distance code. The sizes add up to 50000 + 3 + 10 = 50013.
       FixedBlock b(w, false);
       b.symbol(257);
       b.distance(31, 0, 13);
       b.end();
       storedBlock(w, true, Bytes(10, 'x'));
       return w.bytes();
     },
     50013},
    {"HeaderWith287LengthCodes",
     [] {
       BitWriter w;
       // The five-bit count in the header can express up to 288 length codes, but zlib accepts no
       // more than 286. The count alone is the fault here, as the data uses just 'A' and the end
       // code.
       DynamicBlock b(w, true, smallLengthCode(287), smallDistanceCode());
       b.symbol('A');
       b.end();
       return w.bytes();
     },
     1},
    {"HeaderWith288LengthCodesUsingCode287",
     [] {
       BitWriter w;
       DynamicBlock b(w, true, smallLengthCode(288), smallDistanceCode());
       b.symbol('A');
       // Here the surplus code is used as well, giving one literal and 258 copied bytes.
       b.symbol(287);
       b.distance(0, 0, 0);
       b.end();
       return w.bytes();
     },
     259},
    {"HeaderWith31DistanceCodes",
     [] {
       BitWriter w;
       // The header field has room for 32 distance codes, while zlib stops at 30. No match is
       // written, so again the count alone decides.
       DynamicBlock b(w, true, smallLengthCode(), smallDistanceCode(31));
       b.symbol('A');
       b.end();
       return w.bytes();
     },
     1},
    {"MatchThroughAnEmptyDistanceCode",
     [] {
       BitWriter w;
       // All thirty distance lengths are zero. zlib accepts such a header, as a block of literals
       // needs no distances, and refuses the stream when a match asks for one.
       DynamicBlock b(w, true, smallLengthCode(), std::vector<unsigned>(30, 0));
       b.symbol('A');
       b.symbol(257);
       // No code exists for the distance, so the bit is written directly. libdeflate still copies
       // 3 bytes, making 4 with the literal.
       b.rawDistanceBits(0, 1);
       b.end();
       return w.bytes();
     },
     4},
    {"MatchThroughTheUnusedHalfOfAOneCodeDistanceCode",
     [] {
       BitWriter w;
       std::vector<unsigned> d(30, 0);
       // A single distance code of one bit is assigned the pattern 0. The pattern 1, written
       // below, belongs to no code, and zlib refuses it when it is met, not in the header.
       d[0] = 1;
       DynamicBlock b(w, true, smallLengthCode(), d);
       b.symbol('A');
       b.symbol(257);
       b.rawDistanceBits(1, 1);
       b.end();
       return w.bytes();
     },
     4},
    {"SecondBlockWithLengthCode286",
     [] {
       BitWriter w;
       // The literal moves to a block of its own, so the fault can be found only by going on past
       // the first block. The size is again 1 + 258.
       storedBlock(w, false, Bytes{'A'});
       FixedBlock b(w, true);
       b.symbol(286);
       b.distance(0, 0, 0);
       b.end();
       return w.bytes();
     },
     259},
};

class LibdeflateOnly : public ::testing::TestWithParam<Odd> {};

TEST_P(LibdeflateOnly, IsLeftToZlib) {
  const Odd& c = GetParam();
  const Bytes in = c.make();
  // Checked first, because a stream that zlib accepts would prove nothing here. The refusal below
  // has to hold in builds with and without libdeflate.
  ASSERT_FALSE(zlibInflate(in, c.outSize).has_value());
#ifdef NOLTSV_HAVE_LIBDEFLATE
  // The case is real: libdeflate alone would have taken it.
  ASSERT_TRUE(libdeflateAloneTakes(in, c.outSize));
#endif
  EXPECT_FALSE(fast_inflate::shapeAgrees(in.data(), in.size()));
  Bytes out(c.outSize);
  EXPECT_FALSE(fast_inflate::inflateRaw(in.data(), in.size(), out.data(), out.size()));
}

// The labels become part of the test names, so they must be unique and consist of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Table, LibdeflateOnly, ::testing::ValuesIn(kLibdeflateOnly),
                         [](const ::testing::TestParamInfo<Odd>& i) { return std::string(i.param.label); });

struct Stream {
  Bytes in;
  Bytes out;
};

struct Clean {
  const char* label;
  std::function<Stream()> make;
  bool taken;  // by the whole-buffer path, where the build has it
};

void PrintTo(const Clean& c, std::ostream* os) { *os << c.label; }

Stream compressed(int level, int strategy) {
  // With Z_HUFFMAN_ONLY these 30000 bytes become 30000 literals, more than zlib gathers for one
  // block at memory level 8. The stream then has an earlier block with its own codes, which is why
  // that case is left to zlib.
  const Bytes data = image(30000);
  return {zlibDeflate(data, level, strategy), data};
}

// 'A', a match repeating it 258 times, the rest as literals 'A' in the
// same block with its own codes (at the limits zlib allows: 286 length and
// 30 distance codes), or as a stored block after it.
Stream ownCodesAtTheLimits(bool thenStored) {
  BitWriter w;
  // The block is marked as the last one unless a stored block follows. That flag is what separates
  // the stream that is taken from the one that is not.
  DynamicBlock b(w, !thenStored, smallLengthCode(286), smallDistanceCode(30));
  b.symbol('A');
  // Length code 285 means 258 bytes and distance code 0 means one byte back, so 'A' is repeated.
  // With the 1000 bytes of rest, the total is 1 + 258 + 1000 = 1259.
  b.symbol(285);
  b.distance(0, 0, 0);
  const Bytes rest(1000, 'A');
  if (thenStored) {
    b.end();
    storedBlock(w, true, rest);
  } else {
    for (std::size_t i = 0; i < rest.size(); ++i) b.symbol('A');
    b.end();
  }
  return {w.bytes(), Bytes(1259, 'A')};
}

// Streams both libraries inflate alike. Those whose shape passes are taken
// whole; a block with its own codes before the last leaves the stream to
// zlib.
const Clean kClean[] = {
    {"Level6OneBlock", [] { return compressed(6, Z_DEFAULT_STRATEGY); }, true},
    {"FixedCodes", [] { return compressed(6, Z_FIXED); }, true},
    {"StoredBlocks", [] { return compressed(0, Z_DEFAULT_STRATEGY); }, true},
    {"OwnCodesAtTheLimits", [] { return ownCodesAtTheLimits(false); }, true},
    {"OwnCodesThenStored", [] { return ownCodesAtTheLimits(true); }, false},
    {"HuffmanOnlyBlocks", [] { return compressed(6, Z_HUFFMAN_ONLY); }, false},
};

class CleanStream : public ::testing::TestWithParam<Clean> {};

TEST_P(CleanStream, IsInflatedAsZlibDoes) {
  const Clean& c = GetParam();
  const Stream s = c.make();
  // zlib's result is the reference: the stream must be valid for it and give the expected data
  // before the fast path is judged.
  const std::optional<Bytes> z = zlibInflate(s.in, s.out.size());
  ASSERT_TRUE(z.has_value());
  ASSERT_EQ(*z, s.out);
  EXPECT_EQ(fast_inflate::shapeAgrees(s.in.data(), s.in.size()), c.taken);
  // The filler makes output that was never written stand out in the comparison.
  Bytes out(s.out.size(), 0xA5);
  // shapeAgrees gives the same answer in each build, while inflateRaw can take a stream only if
  // libdeflate was built in. Hence the extra condition here and not above.
  EXPECT_EQ(fast_inflate::inflateRaw(s.in.data(), s.in.size(), out.data(), out.size()), c.taken && fast_inflate::kAvailable);
  if (c.taken && fast_inflate::kAvailable) {
    EXPECT_EQ(out, s.out);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CleanStream, ::testing::ValuesIn(kClean),
                         [](const ::testing::TestParamInfo<Clean>& i) { return std::string(i.param.label); });

TEST(FastInflate, ResultsThatAreNotCleanAreLeftToZlib) {
  const Bytes data = image(30000);
  const Bytes in = zlibDeflate(data, 6);
  ASSERT_TRUE(fast_inflate::shapeAgrees(in.data(), in.size()));
  // One byte larger than the data, so that the call asking for a byte too many has real memory
  // behind it.
  Bytes out(data.size() + 1);
  // One expected byte more or less.
  EXPECT_FALSE(fast_inflate::inflateRaw(in.data(), in.size(), out.data(), data.size() + 1));
  EXPECT_FALSE(fast_inflate::inflateRaw(in.data(), in.size(), out.data(), data.size() - 1));
  // A byte after the stream's end.
  Bytes longer = in;
  longer.push_back(0);
  EXPECT_FALSE(fast_inflate::inflateRaw(longer.data(), longer.size(), out.data(), data.size()));
  // The stream cut short.
  EXPECT_FALSE(fast_inflate::inflateRaw(in.data(), in.size() - 1, out.data(), data.size()));
  // A block with its own codes needs 3 bits of block header and 14 bits of counts before anything
  // else, which is more than two bytes hold.
  EXPECT_FALSE(fast_inflate::shapeAgrees(in.data(), 2));
  EXPECT_FALSE(fast_inflate::shapeAgrees(in.data(), 0));
  // Whole, it is taken where the build has libdeflate.
  EXPECT_EQ(fast_inflate::inflateRaw(in.data(), in.size(), out.data(), data.size()), fast_inflate::kAvailable);
}

TEST(FastInflate, HeadersZlibRefusesDoNotPass) {
  struct Header {
    const char* label;
    std::function<void(BitWriter&)> write;
  };
  const Header cases[] = {
      {"BlockType3", [](BitWriter& w) { w.bits(7, 3); }},
      {"StoredLengthNotComplemented",
       [](BitWriter& w) {
         // The three header bits are the last-block flag, then the type in the two bits above it.
         // So 1 is a last stored block, 5 in the cases below is a last block with its own codes,
         // and 7 above is the type that deflate does not define.
         w.bits(1, 3);
         w.alignToByte();
         // The length is 0x0001, so its complement would be 0xFFFE. The bytes give 0xFEFE, which
         // is off by one bit.
         for (const std::uint8_t b : Bytes{0x01, 0x00, 0xFE, 0xFE, 0x78}) w.byte(b);
       }},
      {"RepeatWithoutAPreviousLength",
       [](BitWriter& w) {
         w.bits(5, 3);
         // The counts are stored less their minimum: 0 means 257 length codes, the next 0 means
         // one distance code, and 15 means 19 code-length codes, one for each entry of the loop
         // below.
         w.bits(0, 5);
         w.bits(0, 5);
         w.bits(15, 4);
         // Code-length code: symbols 16 and 0 of one bit each.
         for (unsigned s : {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15})
           w.bits(s == 16 || s == 0 ? 1 : 0, 3);
         // Codes of equal length are assigned in symbol order, so 0 gets the pattern 0 and 16 gets
         // 1. Symbol 16 repeats the previous length, and at the very start there is none.
         w.code(1, 1);  // 16, first
         w.bits(0, 2);
         // The zero bits give the reader more to go on, so that running out of data is not what
         // gets the header refused.
         w.bits(0, 16);
       }},
      {"IncompleteCodeLengthCode",
       [](BitWriter& w) {
         w.bits(5, 3);
         w.bits(0, 5);
         w.bits(0, 5);
         w.bits(15, 4);
         // Symbol 0 gets one bit and symbol 1 gets two, which uses 1/2 + 1/4 of the code space. A
         // quarter is left unassigned, so the code is incomplete.
         for (unsigned s : {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15})
           w.bits(s == 0 ? 1 : s == 1 ? 2 : 0, 3);
         w.bits(0, 64);
       }},
  };
  for (const Header& h : cases) {
    BitWriter w;
    h.write(w);
    const Bytes in = w.bytes();
    EXPECT_FALSE(fast_inflate::shapeAgrees(in.data(), in.size())) << h.label;
  }
  // A header without an end-of-block code.
  BitWriter w;
  std::vector<unsigned> l(286, 0);
  // Two codes of one bit fill the code space, so the code is complete and the missing symbol 256
  // is what is wrong. b.end() is not called, as there is no pattern to write for it.
  l['A'] = l['B'] = 1;
  DynamicBlock b(w, true, l, smallDistanceCode());
  b.symbol('A');
  const Bytes in = w.bytes();
  EXPECT_FALSE(fast_inflate::shapeAgrees(in.data(), in.size()));
}

// A gzip member around raw deflate data, with the given flags and fields.
Bytes gzipFile(const Bytes& data, std::uint8_t flags, const Bytes& fields, std::optional<std::uint32_t> crc = {}) {
  // Magic bytes, method 8 for deflate, the flags, four bytes of time, extra flags and the system:
  // ten bytes in all. Optional fields follow at once.
  Bytes f = {0x1F, 0x8B, 8, flags, 0, 0, 0, 0, 0, 3};
  f.insert(f.end(), fields.begin(), fields.end());
  const Bytes body = zlibDeflate(data, 6);
  f.insert(f.end(), body.begin(), body.end());
  const std::uint32_t c = crc.value_or(testing_support::zlibCrc(data));
  const auto n = std::uint32_t(data.size());
  // The trailer is the CRC and then the size, each with its low byte first: 30000 is 0x7530 and is
  // stored as 30 75 00 00.
  for (std::uint32_t v : {c, n})
    for (int i = 0; i < 4; ++i) f.push_back(std::uint8_t(v >> (8 * i)));
  return f;
}

TEST(FastInflate, GzipHeadersAreReadAsZlibReadsThem) {
  const Bytes data = image(30000, 8);
  struct Case {
    const char* label;
    std::uint8_t flags;
    Bytes fields;
    std::size_t start;  // 0: left to zlib
  };
  // The start is 10 plus the length of the fields. The name with its zero takes 6 bytes, giving
  // 16. The extra field (2 + 3), name (2) and comment (2) take 9, giving 19. A real start is never
  // below 10, so 0 is free to mean refusal.
  const Case cases[] = {
      {"Plain", 0, {}, 10},
      {"Name", 8, {'a', '.', 'b', 'i', 'n', 0}, 16},
      {"TextExtraNameComment", 1 | 4 | 8 | 16, {3, 0, 'x', 'y', 'z', 'n', 0, 'c', 0}, 19},
      {"HeaderCrc", 2, {0x12, 0x34}, 0},
      {"ReservedFlag", 0x20, {}, 0},
  };
  for (const Case& c : cases) {
    const Bytes file = gzipFile(data, c.flags, c.fields);
    EXPECT_EQ(fast_inflate::gzipDataStart(file.data(), file.size()), c.start) << c.label;
    Bytes out(data.size());
    const bool taken = fast_inflate::inflateGzip(file.data(), file.size(), out.data(), out.size());
    // Finding the data start does not depend on libdeflate, but inflating does, so only this check
    // takes the build into account.
    EXPECT_EQ(taken, c.start != 0 && fast_inflate::kAvailable) << c.label;
    if (taken) {
      EXPECT_EQ(out, data) << c.label;
    }
  }
  // Fields that run past the end.
  for (const Bytes& cut : {Bytes{0x1F, 0x8B, 8, 4, 0, 0, 0, 0, 0, 3, 9}, Bytes{0x1F, 0x8B, 8, 8, 0, 0, 0, 0, 0, 3, 'a'},
                           Bytes{0x1F, 0x8B, 9, 0, 0, 0, 0, 0, 0, 3, 'a'}})
    EXPECT_EQ(fast_inflate::gzipDataStart(cut.data(), cut.size()), 0u);
}

TEST(FastInflate, GzipFilesThatAreNotOneCleanMemberAreLeftToZlib) {
  const Bytes data = image(30000, 8);
  const Bytes one = gzipFile(data, 0, {});
  Bytes two = one;
  two.insert(two.end(), one.begin(), one.end());
  Bytes trailing = one;
  trailing.push_back(0);
  // Flipping one bit of the correct checksum leaves the deflate data sound, so only a comparison
  // of the CRC can refuse this file.
  const Bytes badCrc = gzipFile(data, 0, {}, testing_support::zlibCrc(data) ^ 1);
  // Large enough for both members, so that the refusal of the doubled file is not due to lack of
  // room.
  Bytes out(2 * data.size());
  EXPECT_EQ(fast_inflate::inflateGzip(one.data(), one.size(), out.data(), data.size()), fast_inflate::kAvailable);
  EXPECT_FALSE(fast_inflate::inflateGzip(two.data(), two.size(), out.data(), 2 * data.size()));
  // Even when just the first member's size is asked for, the second member behind it must prevent
  // the file from being taken.
  EXPECT_FALSE(fast_inflate::inflateGzip(two.data(), two.size(), out.data(), data.size()));
  EXPECT_FALSE(fast_inflate::inflateGzip(trailing.data(), trailing.size(), out.data(), data.size()));
  EXPECT_FALSE(fast_inflate::inflateGzip(badCrc.data(), badCrc.size(), out.data(), data.size()));
  EXPECT_FALSE(fast_inflate::inflateGzip(one.data(), one.size(), out.data(), data.size() - 1));
}

}  // namespace
