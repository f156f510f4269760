// SPDX-License-Identifier: MIT
#include "archive/rar/rar_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

#include "archive/rar/rar_decoder_stream.h"
#include "support/memory_file.h"
#include "support/test_support.h"

using namespace nolt;
using namespace nolt::base;
using namespace nolt::archive;

namespace {

using rar_test::archive;
using rar_test::Block;
using rar_test::Bytes;
using rar_test::Marker;
using rar_test::stored;

// Lists and extracts from archives held in memory. Listing needs no reader, while extraction goes
// through reader_, which remembers between calls where it stopped and what its decoder held. Tests
// that need another kind of file, or a reader that keeps its place, call rarListEntries and
// rarExtractMember directly instead of these helpers.
class RarReaderTest : public ::testing::Test {
 protected:
  std::vector<RarEntry> list(const Bytes& bytes) {
    testing_support::MemoryFile file(bytes);
    return rarListEntries(file);
  }
  std::vector<std::string> names(const Bytes& bytes) {
    std::vector<std::string> out;
    for (const auto& e : list(bytes)) out.push_back(e.name);
    return out;
  }
  // Each extraction as from a new archive: these look at one at a time.
  RarExtractResult extract(const Bytes& bytes, const std::string& member) {
    testing_support::MemoryFile file(bytes);
    // reader_ outlives this call while the file does not, so without the restart the next
    // extraction could resume at a position that belongs to other bytes.
    rarStartArchive(reader_);
    return rarExtractMember(reader_, file, member);
  }
  // GoogleTest builds a new fixture for each test, so the reader's state carries over between the
  // extractions of one test but not from test to test.
  RarReader reader_;
};

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A file that cannot be read at all.
class UnreadableFile final : public platform::File {
 public:
  // Zero bytes, a refused seek and an unknown size together leave a walk nothing to go on; error()
  // reports EIO, so this differs from an empty file.
  std::size_t read(void*, std::size_t) override { return 0; }
  bool write(const void*, std::size_t) override { return false; }
  bool seek(std::uint64_t) override { return false; }
  std::uint64_t position() const override { return 0; }
  std::optional<std::uint64_t> size() override { return std::nullopt; }
  bool sync() override { return false; }
  bool close() override { return true; }
  int error() const override { return EIO; }
};

// A large file of zeros with some pieces of data in it, none of it stored.
class SparseFile final : public platform::File {
 public:
  // The size is the end of the furthest piece, so the file stops right after its last data byte.
  // The pieces may be given in any order.
  SparseFile(std::vector<std::pair<std::uint64_t, Bytes>> pieces) : pieces_(std::move(pieces)) {
    for (const auto& [at, bytes] : pieces_) size_ = std::max(size_, at + bytes.size());
  }
  std::size_t read(void* into, std::size_t size) override {
    // The test against size_ comes first because seek accepts offsets past the end, where the
    // unsigned size_ - pos_ would wrap to a huge count.
    const std::size_t n = pos_ >= size_ ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(size, size_ - pos_));
    auto* out = static_cast<std::uint8_t*>(into);
    // The zeros go in before the pieces, which then overwrite the part of the window they cover.
    // Only the n bytes actually delivered are touched, so a short read leaves the rest of the
    // caller's buffer as it was.
    std::fill(out, out + n, std::uint8_t{0});
    for (const auto& [at, bytes] : pieces_) {
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Both sides are absolute 64-bit offsets, so a piece that begins before pos_ or runs
        // beyond the window is copied just where the two overlap.
        if (at + i >= pos_ && at + i < pos_ + n) out[at + i - pos_] = bytes[i];
      }
    }
    pos_ += n;
    return n;
  }
  bool write(const void*, std::size_t) override { return false; }
  bool seek(std::uint64_t offset) override {
    pos_ = offset;
    return true;
  }
  std::uint64_t position() const override { return pos_; }
  std::optional<std::uint64_t> size() override { return size_; }
  bool sync() override { return true; }
  bool close() override { return true; }
  int error() const override { return 0; }

 private:
  std::vector<std::pair<std::uint64_t, Bytes>> pieces_;
  std::uint64_t size_ = 0;
  std::uint64_t pos_ = 0;
};

// A block that is not a file header, for the walk to step over. With empty data it is a bare
// header.
Block commentBlock(const Bytes& data) {
  Block b;
  b.type = 0x75;
  b.data = data;
  return b;
}

// A comment block stands before each file header, one with data and one without. A wrong skip
// length for either would put the walk off the header behind it, and the second name would not
// come out.
TEST_F(RarReaderTest, ListsFileHeadersUnderEitherMarkerAndSkipsOtherBlocks) {
  const Bytes one = text("first member");
  const Bytes two = testing_support::patternBytes(700, 3);
  for (Marker m : {Marker::Rar, Marker::Unique}) {
    const Bytes rar = archive({commentBlock(text("a comment with data")), stored("dir\\one.bin", one),
                                            commentBlock({}), stored("two.sv", two)},
                                           0, m);
    const auto entries = list(rar);
    ASSERT_EQ(entries.size(), 2u);
    const RarEntry& e = entries[0];
    EXPECT_EQ(e.name, "dir\\one.bin");
    EXPECT_EQ(e.nameSize, 11u);
    EXPECT_EQ(e.packedSize, 12u);
    EXPECT_EQ(e.unpackedSize, 12u);
    EXPECT_EQ(e.hostOs, 2u);
    EXPECT_EQ(e.fileCrc, testing_support::zlibCrc(one));
    // This test does not set the time, host, version or attributes: they are what stored() writes
    // into the header, and must come back from the right field offsets.
    EXPECT_EQ(e.fileTime, 0x2D8F6A21u);
    EXPECT_EQ(e.unpackVersion, 20u);
    EXPECT_EQ(e.method, 0x30u);
    EXPECT_EQ(e.attributes, 0x20u);
    EXPECT_EQ(entries[1].name, "two.sv");
    EXPECT_EQ(entries[1].unpackedSize, 700u);
    EXPECT_EQ(entries[1].fileCrc, testing_support::zlibCrc(two));

    const RarExtractResult r = extract(rar, "two.sv");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.length, 700u);
    EXPECT_EQ(r.buffer, two);
  }
}

TEST_F(RarReaderTest, FileWithoutMarkerIsWalkedFromOffsetSevenAsNotSolid) {
  // Under a solid marker header the version-29 member before b.bin makes its
  // extraction fail; behind seven foreign bytes no archive flag is set.
  Block bad = stored("a.bin", text("AAAA"));
  bad.unpackVersion = 29;
  const Bytes solid = archive({bad, stored("b.bin", text("BBBB"))}, 0x0008);
  EXPECT_FALSE(extract(solid, "b.bin").ok);

  Bytes rar = text("NotRar!");
  // Dropping 20 bytes removes the 7-byte marker and the 13-byte archive header, so a.bin's file
  // header lands at offset 7, right behind the seven foreign bytes. The solid flag goes with the
  // archive header, and b.bin can then be extracted without processing a.bin.
  rar.insert(rar.end(), solid.begin() + 20, solid.end());
  EXPECT_EQ(names(rar), (std::vector<std::string>{"a.bin", "b.bin"}));
  const RarExtractResult r = extract(rar, "b.bin");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.buffer, text("BBBB"));
}

TEST_F(RarReaderTest, UnreadableOrEmptyArchivesListNothingAndExtractNothing) {
  const Bytes full = archive({stored("a.bin", text("data"))});
  const std::vector<Bytes> cases = {
      {},                                        // empty file
      Bytes(full.begin(), full.begin() + 6),     // shorter than a marker
      Bytes(full.begin(), full.begin() + 19),    // marker and 12 header bytes
      archive({commentBlock(text("only a comment"))}),
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_TRUE(list(cases[i]).empty()) << i;
    const RarExtractResult r = extract(cases[i], "a.bin");
    EXPECT_FALSE(r.ok) << i;
    EXPECT_TRUE(r.buffer.empty()) << i;
    EXPECT_EQ(r.length, 0u) << i;
  }
  UnreadableFile unreadable;
  EXPECT_TRUE(rarListEntries(unreadable).empty());
  // Called without the helper, which wraps its bytes in a MemoryFile. A failed extraction must
  // leave an empty buffer and length 0, not only ok == false.
  const RarExtractResult r = rarExtractMember(reader_, unreadable, "a.bin");
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.buffer.empty());
  EXPECT_EQ(r.length, 0u);
}

TEST_F(RarReaderTest, EachOperationWalksFromTheStartOfTheFile) {
  const Bytes rar = archive({stored("a.bin", text("A")), stored("b.bin", text("BB"))});
  testing_support::MemoryFile file(rar);
  for (int round = 0; round < 2; ++round) {
    // Offset 30 lies inside a.bin's header, which spans bytes 20 to 56, so a walk that began at
    // the current position would read nonsense. The reader is not restarted either: in the second
    // round it has already passed b.bin and has to go back for it.
    file.seek(30);
    EXPECT_EQ(rarListEntries(file).size(), 2u) << round;
    const RarExtractResult r = rarExtractMember(reader_, file, "b.bin");
    ASSERT_TRUE(r.ok) << round;
    EXPECT_EQ(r.buffer, text("BB")) << round;
  }
}

TEST_F(RarReaderTest, RestOfTheArchiveHeaderIsSkippedFromWhereTheFileStands) {
  const Bytes plain = archive({stored("a.bin", text("A"))});
  // Size 20: seven more header bytes are skipped.
  Bytes longer = plain;
  // The archive header starts at offset 7 and its size field sits 5 bytes in, so this sets the low
  // byte of the size. With 20 instead of 13, the first file header is expected at 7 + 20 = 27,
  // which is where the seven inserted bytes move it.
  longer[7 + 5] = 20;
  longer.insert(longer.begin() + 20, 7, 0xEE);
  EXPECT_EQ(names(longer), (std::vector<std::string>{"a.bin"}));
  EXPECT_EQ(extract(longer, "a.bin").buffer, text("A"));
  // Size 0 moves back 13 bytes, to offset 7: the archive header is read as
  // a block whose size field (its own, 0) ends the walk.
  Bytes none = plain;
  none[7 + 5] = 0;
  EXPECT_TRUE(names(none).empty());
  EXPECT_FALSE(extract(none, "a.bin").ok);
}

TEST_F(RarReaderTest, PositionsAreSignedThirtyTwoBitAndNegativeOnesAreNotSought) {
  // A file header whose sizes wrap round to the byte after its start is
  // listed. Just below 2 GiB its data start past 2 GiB, a negative position:
  // the stored member then delivers nothing, though the unsigned offset
  // holds its bytes. Lower down the same member is read.
  struct Case {
    std::uint32_t at;
    std::uint32_t delivered;
  };
  for (const Case c : {Case{0x7FFFFFF0, 0}, Case{0x7FFFFF00, 4}}) {
    Block skip = commentBlock({});
    skip.flags = 0x8000;
    // Places the next block exactly at c.at: 20 bytes of marker and archive header, the 32-byte
    // header of this block, then the packed size. It counts only because flag 0x8000 is set.
    skip.packedSize = c.at - 20 - 32;
    Block big = stored("big.bin", {});
    big.flags = 0x8000;
    big.unpackedSize = 4;
    // The header is 32 bytes plus the 7 of the name, and this size is 0xFFFFFFDA, so at + 39 +
    // size comes to at + 1 modulo 2^32. That next position is still positive in both cases, which
    // is why the entry is listed. The data start is at + 39: 0x80000017 in the first case,
    // negative as a signed value, and 0x7FFFFF27 in the second.
    big.packedSize = 0x100000000LL - (32 + 7) + 1;
    SparseFile file({{0, archive({skip})}, {c.at, rar_test::blockBytes(big)}, {std::uint64_t{c.at} + 32 + 7, text("BIG!")}});
    const std::vector<RarEntry> entries = rarListEntries(file);
    ASSERT_EQ(entries.size(), 1u) << c.at;
    EXPECT_EQ(entries[0].name, "big.bin");
    const RarExtractResult r = rarExtractMember(reader_, file, "big.bin");
    ASSERT_TRUE(r.ok) << c.at;
    EXPECT_EQ(r.length, c.delivered) << c.at;
    // ok stays true even when nothing was delivered. The buffer still has the unpacked size, here
    // four zero bytes, and only length tells how much of it is real.
    EXPECT_EQ(r.buffer, c.delivered ? text("BIG!") : Bytes(4, 0)) << c.at;
  }
}

TEST_F(RarReaderTest, WalkStopsAtEndBlockBadHeaderSizeAndBackwardPosition) {
  Block end;
  end.type = 0x77;
  Block tiny = stored("t.bin", text("x"));
  // Smaller than the 7 bytes that a block header has at the least, so the size cannot lead to a
  // next block.
  tiny.headerSize = 6;
  Block huge = stored("h.bin", text("y"));
  // a.bin ends at 58, and h.bin adds 37 header bytes and this size, which gives 0x8000004F. The
  // next position is judged before the entry is kept, so h.bin itself is not listed although its
  // header is whole.
  huge.packedSize = 0x7FFFFFF0LL;  // next position negative as a signed 32-bit value
  struct Case {
    Block stopper;
    std::vector<std::string> listed;
  };
  const std::vector<Case> cases = {{end, {"a.bin"}}, {tiny, {"a.bin"}}, {huge, {"a.bin"}}};
  for (const auto& c : cases) {
    // The stopper stands between two good members: a.bin must stay reachable and z.bin must not,
    // in listing and extraction alike.
    const Bytes rar = archive({stored("a.bin", text("A")), c.stopper, stored("z.bin", text("Z"))});
    EXPECT_EQ(names(rar), c.listed);
    EXPECT_FALSE(extract(rar, "z.bin").ok);
    EXPECT_TRUE(extract(rar, "a.bin").ok);
  }
}

TEST_F(RarReaderTest, OtherBlocksUsePackedSizeOnlyWithDataFlag) {
  // No 0x8000: the packed-size field is ignored and the next block follows
  // the header directly.
  Block noData;
  noData.type = 0x7A;
  noData.packedSize = 5;
  // Here the five data bytes do have to be skipped. Handling the two blocks the wrong way round
  // would start the walk five bytes into a.bin's header, or on the text before b.bin.
  Block withData = commentBlock(text("12345"));
  const Bytes rar =
      archive({noData, stored("a.bin", text("A")), withData, stored("b.bin", text("B"))});
  EXPECT_EQ(names(rar), (std::vector<std::string>{"a.bin", "b.bin"}));
}

TEST_F(RarReaderTest, NamesCompareWithSeparatorsAndUnderscoreAlikeIgnoringCase) {
  struct Case {
    const char* a;
    const char* b;
    bool match;
  };
  // Both separators and the underscore count as one character. Case is folded for ASCII letters
  // only, so the bytes 0xE9 and 0xC9 stay different. Lengths must agree, down to a trailing space,
  // and two empty names match.
  const Case cases[] = {
      {"dir\\ROM.BIN", "DIR/rom.bin", true}, {"dir\\ROM.BIN", "dir_rom.bin", true}, {"a/b_c\\d", "A\\B/C_D", true},
      {"rom.bin", "rom.bi", false},           {"rom.bin", "rom.bin ", false},         {"\xe9.bin", "\xc9.BIN", false},
      {"", "", true},
  };
  for (const auto& c : cases) EXPECT_EQ(rarNamesMatch(c.a, c.b), c.match) << c.a << " / " << c.b;

  const Bytes rar = archive({stored("x.txt", text("x")), stored("dir\\ROM.BIN", text("first")),
                                          stored("DIR/rom.bin", text("second")), stored("dir_rom.bin", text("third"))});
  // The three spellings are the same name to the reader, so the earliest member in the archive
  // wins. An exact spelling further on is not preferred: asking for dir_rom.bin gives "first", not
  // "third".
  for (const char* wanted : {"dir\\ROM.BIN", "DIR/rom.bin", "dir_rom.bin"}) {
    const RarExtractResult r = extract(rar, wanted);
    ASSERT_TRUE(r.ok) << wanted;
    EXPECT_EQ(r.buffer, text("first")) << wanted;
  }
  EXPECT_FALSE(extract(rar, "dir.rom.bin").ok);
}

TEST_F(RarReaderTest, StoredMembersDeliverWhatTheArchiveHolds) {
  Block empty = stored("empty.bin", {});
  Block shortData = stored("short.bin", text("abc"));
  // The header promises 10 bytes but the archive holds 3. The buffer takes its size from the
  // header and length counts what was delivered, so only the first 3 bytes are checked.
  shortData.unpackedSize = 10;
  Block longData = stored("long.bin", text("abcdefgh"));
  // The opposite case: 8 bytes are packed, and the unpacked size of 5 caps both the buffer and the
  // length.
  longData.unpackedSize = 5;
  const Bytes rar = archive({empty, shortData, longData});

  RarExtractResult r = extract(rar, "empty.bin");
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.buffer.empty());
  EXPECT_EQ(r.length, 0u);

  r = extract(rar, "short.bin");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.buffer.size(), 10u);
  EXPECT_EQ(r.length, 3u);
  EXPECT_EQ(Bytes(r.buffer.begin(), r.buffer.begin() + 3), text("abc"));

  r = extract(rar, "long.bin");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.length, 5u);
  EXPECT_EQ(r.buffer, text("abcde"));

  // Data cut by the end of the file.
  Bytes cut = archive({stored("cut.bin", text("0123456789"))});
  // The member's data are the last bytes of the archive, so this drops 4 of its 10 bytes. The
  // extraction still succeeds, with 6 bytes delivered.
  cut.resize(cut.size() - 4);
  r = extract(cut, "cut.bin");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.buffer.size(), 10u);
  EXPECT_EQ(r.length, 6u);
  EXPECT_EQ(Bytes(r.buffer.begin(), r.buffer.begin() + 6), text("012345"));
}

TEST_F(RarReaderTest, PackedDataStartAfterTheWholeHeader) {
  const Bytes data = testing_support::patternBytes(333, 7);
  Block withExtra = stored("extra.bin", data);
  // Eight header bytes that belong neither to the fixed fields nor to the name. Data start found
  // as 32 plus the name size would deliver these first, so it has to come from the header size.
  withExtra.extra = Bytes{0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 3, 4};
  const std::string longName(300, 'n');
  Block longNamed = stored(longName, text("long-named data"));
  const Bytes rar = archive({withExtra, longNamed, stored("after.bin", text("after"))});

  const auto entries = list(rar);
  ASSERT_EQ(entries.size(), 3u);
  // Names are kept to 259 bytes, and nameSize reports the shortened length. The data start must
  // not use it: the header still holds all 300 bytes, and 41 of them would be taken for data.
  EXPECT_EQ(entries[1].name, std::string(259, 'n'));
  EXPECT_EQ(entries[1].nameSize, 259u);
  EXPECT_EQ(entries[2].name, "after.bin");

  RarExtractResult r = extract(rar, "extra.bin");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.buffer, data);
  r = extract(rar, entries[1].name);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.buffer, text("long-named data"));
  // The full 300-byte name is cut the same way before comparing.
  r = extract(rar, longName);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.buffer, text("long-named data"));
  r = extract(rar, "after.bin");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.buffer, text("after"));

  // The same for a compressed member.
  rar_test::StreamWriter s;
  s.lzTables();
  for (char c : std::string("packed")) s.literal(static_cast<std::uint8_t>(c));
  Block packedExtra = rar_test::packed("p.bin", s.bytes(), text("packed"));
  // Bytes the decoder would misread as packed input if the header were not skipped in full.
  packedExtra.extra = Bytes(8, 0xFF);
  Block packedLong = rar_test::packed(longName, s.bytes(), text("packed"));
  const Bytes packedPath = archive({packedExtra, packedLong});
  for (const std::string& name : {std::string("p.bin"), longName}) {
    r = extract(packedPath, name);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.length, 6u);
    EXPECT_EQ(r.buffer, text("packed"));
  }
}

TEST_F(RarReaderTest, CompressedDataComeInPiecesAndEndWithTheFile) {
  // About 225 KB of packed data, several of the reader's pieces.
  rar_test::StreamWriter s;
  s.lzTables();
  Bytes plain;
  for (std::uint32_t i = 0; i < 200000; ++i) {
    // The product alone repeats every 256 bytes. The shifted term changes every 128, so byte 256
    // is 2 where byte 0 is 0, and data delivered from the wrong place are more likely to show.
    plain.push_back(static_cast<std::uint8_t>((i * 131) ^ (i >> 7)));
    s.literal(plain.back());
  }
  const Bytes stream = s.bytes();
  const Bytes rar = archive({rar_test::packed("big.bin", stream, plain), stored("after.bin", text("after"))});
  RarExtractResult r = extract(rar, "big.bin");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.length, plain.size());
  EXPECT_EQ(r.buffer, plain);
  EXPECT_EQ(extract(rar, "after.bin").buffer, text("after"));

  // Cut inside the data: the decoder gets what the file holds, as when it
  // is handed those bytes with the input's end.
  for (std::size_t keep : {std::size_t{65536 + 52 + 7}, std::size_t{150001}}) {
    const Bytes cut(rar.begin(), rar.begin() + static_cast<long>(keep));
    const std::size_t dataStart = 20 + 32 + 7;
    rar_test::Feeding shortFile;
    // The size from the file header, not the number of bytes left: the reader knows only the
    // header's figure when it starts a cut member.
    shortFile.packedSize = static_cast<std::uint32_t>(stream.size());
    RarUnpacker fresh;
    const auto want = rar_test::unpackStream(fresh, Bytes(cut.begin() + dataStart, cut.end()),
                                             static_cast<std::uint32_t>(plain.size()), 0, true, shortFile);
    // A new reader rather than reader_, because its unpacker is compared below with one that has
    // decoded nothing but this stream.
    RarReader reader;
    testing_support::MemoryFile file(cut);
    r = rarExtractMember(reader, file, "big.bin");
    ASSERT_TRUE(r.ok) << keep;
    EXPECT_GT(r.length, 0u) << keep;
    EXPECT_LT(r.length, plain.size()) << keep;
    EXPECT_EQ(r.length, want.delivered) << keep;
    EXPECT_EQ(r.buffer, want.buffer) << keep;
    // The decoder's state has to agree as well as its output, since later extractions with the
    // same reader may continue from it.
    EXPECT_TRUE(reader.unpacker == fresh) << keep;
  }
}

TEST_F(RarReaderTest, NameEndsAtNulByte) {
  // The explicit length keeps the NUL and what follows it; built from the literal alone, the
  // string would end at "rom.bin".
  Block b = stored(std::string("rom.bin\0junk", 12), text("R"));
  const Bytes rar = archive({b});
  const auto entries = list(rar);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "rom.bin");
  // The name is cut at the NUL but nameSize remains that of the field, 7 + 1 + 4 bytes.
  EXPECT_EQ(entries[0].nameSize, 12u);
  EXPECT_TRUE(extract(rar, "rom.bin").ok);
}

TEST_F(RarReaderTest, UnpackVersionOutsideThirteenToTwentyFails) {
  for (int version : {12, 29}) {
    Block bad = stored("bad.bin", text("bad"));
    bad.unpackVersion = static_cast<std::uint8_t>(version);
    const Bytes plain = archive({bad, stored("good.bin", text("good"))});
    // The version does not matter for listing; it is checked when a member is extracted. Without
    // the solid flag, bad.bin is stepped over on the way to good.bin and does no harm.
    EXPECT_EQ(names(plain), (std::vector<std::string>{"bad.bin", "good.bin"}));
    EXPECT_FALSE(extract(plain, "bad.bin").ok) << version;
    EXPECT_TRUE(extract(plain, "good.bin").ok) << version;
    // In a solid archive every member before the wanted one is processed.
    const Bytes solid = archive({bad, stored("good.bin", text("good"))}, 0x0008);
    EXPECT_FALSE(extract(solid, "good.bin").ok) << version;
  }
  // Both ends of the accepted range.
  for (int version : {13, 20}) {
    Block ok = stored("ok.bin", text("ok"));
    ok.unpackVersion = static_cast<std::uint8_t>(version);
    EXPECT_TRUE(extract(archive({ok}), "ok.bin").ok) << version;
  }
}

TEST_F(RarReaderTest, EncryptedMembersAreListedAsSuchAndNotExtracted) {
  Block enc = stored("enc.bin", text("as stored"));
  // Only the flag marks the member as encrypted. Its data are plain stored bytes, so extraction
  // would succeed if the flag were ignored.
  enc.flags = 0x0004;
  const Bytes rar = archive({enc, stored("plain.bin", text("plain"))});
  const std::vector<RarEntry> entries = list(rar);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_TRUE(entries[0].encrypted);
  EXPECT_FALSE(entries[1].encrypted);
  EXPECT_FALSE(extract(rar, "enc.bin").ok);
  EXPECT_EQ(extract(rar, "plain.bin").buffer, text("plain"));
}

TEST_F(RarReaderTest, ShortFinalBlockHeaderReadsAsZeros) {
  // Seven bytes of an unknown block at the end: its size is read, the rest
  // of the 32 bytes count as zero, and the walk ends at end of file.
  Bytes bytes = archive({stored("a.bin", text("A"))});
  // In order: two CRC bytes, the type, two flag bytes and the size, low byte first. A size of 7
  // covers just these bytes, so the next position is the end of the file.
  const Bytes tail = {0, 0, 0x7B, 0, 0, 7, 0};
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  EXPECT_EQ(names(bytes), (std::vector<std::string>{"a.bin"}));
}

}  // namespace

namespace {

// The packed Unicode form of a name field, each code in turn, and fields
// that end inside a code: those give no Unicode name rather than a read
// past the field.
TEST(RarUnicodeName, DecodesEachCodeAndRefusesAFieldThatEndsInOne) {
  struct Case {
    const char* label;
    // The legacy name, a NUL, then the packed form. Without the last two there is no Unicode name.
    std::string field;
    std::string expected;
  };
  // High byte 0x04, then one flag byte for four codes: 0 ('x'), 1 (0x0410),
  // 2 (0x0442), 3 (a run of two legacy bytes).
  const std::string packed = std::string("\x04\x1B", 2) + "x" + "\x10" + "\x42\x04" + std::string("\x00", 1);
  // Flag byte 0x1B is 00 01 10 11, taken from the top. Code 1 puts the high byte 0x04 before 0x10;
  // code 2 reads 0x42 0x04 low byte first. Code 3 with length byte 0 copies 0 + 2 legacy bytes
  // from the current output position, 3, hence "de" of "abcdef". In RunWithCorrection, length byte
  // 0x80 again means two bytes, but its top bit adds a correction: 'a' + 1 under high byte 0x04 is
  // U+0462, 'b' + 1 is U+0463.
  const Case cases[] = {
      {"AllFourCodes", std::string("abcdef\0", 7) + packed, "x\xD0\x90\xD1\x82" "de"},
      {"RunWithCorrection", std::string("ab\0", 3) + std::string("\x04\xC0\x80\x01", 4), "\xD1\xA2\xD1\xA3"},
      {"NoNul", "abc", ""},
      {"NothingAfterTheNul", std::string("abc\0", 4), ""},
      {"EndsInsideATwoByteCode", std::string("abcdef\0", 7) + std::string("\x04\x80\x42", 3), ""},
      {"EndsBeforeACorrection", std::string("ab\0", 3) + std::string("\x04\xC0\x80", 3), ""},
  };
  for (const Case& c : cases) {
    // The size travels with the pointer because the fields contain NUL bytes, and it is the only
    // bound the decoder has.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.field.data());
    EXPECT_EQ(rarUnicodeName(bytes, c.field.size()), c.expected) << c.label;
  }
}

}  // namespace
