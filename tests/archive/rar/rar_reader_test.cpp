#include "archive/rar/rar_reader.h"

#include <gtest/gtest.h>

#include "archive/rar/rar_decoder_stream.h"
#include "support/test_support.h"

namespace {

using rar_test::archive;
using rar_test::Block;
using rar_test::Bytes;
using rar_test::Marker;
using rar_test::stored;

class RarReaderTest : public ::testing::Test {
 protected:
  std::string write(const Bytes& bytes, const std::string& name = "a.rar") {
    const auto p = dir_.path() / name;
    testing_support::writeBytes(p, bytes);
    return p.string();
  }
  std::vector<std::string> names(const std::string& path) {
    std::vector<std::string> out;
    for (const auto& e : rarListEntries(reader_, path)) out.push_back(e.name);
    return out;
  }
  testing_support::TempDir dir_;
  RarReader reader_;
};

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Block commentBlock(const Bytes& data) {
  Block b;
  b.type = 0x75;
  b.data = data;
  return b;
}

TEST_F(RarReaderTest, ListsFileHeadersUnderEitherMarkerAndSkipsOtherBlocks) {
  const Bytes one = text("first member");
  const Bytes two = testing_support::patternBytes(700, 3);
  for (Marker m : {Marker::Rar, Marker::Unique}) {
    const std::string path = write(archive({commentBlock(text("a comment with data")), stored("dir\\one.bin", one),
                                            commentBlock({}), stored("two.sv", two)},
                                           0, m));
    const auto entries = rarListEntries(reader_, path);
    ASSERT_EQ(entries.size(), 2u);
    const RarEntry& e = entries[0];
    EXPECT_EQ(e.name, "dir\\one.bin");
    EXPECT_EQ(e.nameSize, 11u);
    EXPECT_EQ(e.packedSize, 12u);
    EXPECT_EQ(e.unpackedSize, 12u);
    EXPECT_EQ(e.hostOs, 2u);
    EXPECT_EQ(e.fileCrc, testing_support::zlibCrc(one));
    EXPECT_EQ(e.fileTime, 0x2D8F6A21u);
    EXPECT_EQ(e.unpackVersion, 20u);
    EXPECT_EQ(e.method, 0x30u);
    EXPECT_EQ(e.attributes, 0x20u);
    EXPECT_EQ(entries[1].name, "two.sv");
    EXPECT_EQ(entries[1].unpackedSize, 700u);
    EXPECT_EQ(entries[1].fileCrc, testing_support::zlibCrc(two));

    const RarExtractResult r = rarExtractMember(reader_, "two.sv", path);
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
  EXPECT_FALSE(rarExtractMember(reader_, "b.bin", write(solid, "solid.rar")).ok);

  Bytes bytes = text("NotRar!");
  bytes.insert(bytes.end(), solid.begin() + 20, solid.end());
  const std::string path = write(bytes);
  EXPECT_EQ(names(path), (std::vector<std::string>{"a.bin", "b.bin"}));
  const RarExtractResult r = rarExtractMember(reader_, "b.bin", path);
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
    const std::string path = write(cases[i], "case" + std::to_string(i) + ".rar");
    EXPECT_TRUE(rarListEntries(reader_, path).empty()) << i;
    const RarExtractResult r = rarExtractMember(reader_, "a.bin", path);
    EXPECT_FALSE(r.ok) << i;
    EXPECT_TRUE(r.buffer.empty()) << i;
    EXPECT_EQ(r.length, 0u) << i;
  }
  EXPECT_TRUE(rarListEntries(reader_, (dir_.path() / "missing.rar").string()).empty());
  EXPECT_FALSE(rarExtractMember(reader_, "a.bin", (dir_.path() / "missing.rar").string()).ok);
}

TEST_F(RarReaderTest, WalkStopsAtEndBlockBadHeaderSizeAndBackwardPosition) {
  Block end;
  end.type = 0x77;
  Block tiny = stored("t.bin", text("x"));
  tiny.headerSize = 6;
  Block huge = stored("h.bin", text("y"));
  huge.packedSize = 0x7FFFFFF0LL;  // next position negative as a signed 32-bit value
  struct Case {
    Block stopper;
    std::vector<std::string> listed;
  };
  const std::vector<Case> cases = {{end, {"a.bin"}}, {tiny, {"a.bin"}}, {huge, {"a.bin"}}};
  for (const auto& c : cases) {
    const std::string path = write(archive({stored("a.bin", text("A")), c.stopper, stored("z.bin", text("Z"))}));
    EXPECT_EQ(names(path), c.listed);
    EXPECT_FALSE(rarExtractMember(reader_, "z.bin", path).ok);
    EXPECT_TRUE(rarExtractMember(reader_, "a.bin", path).ok);
  }
}

TEST_F(RarReaderTest, OtherBlocksUsePackedSizeOnlyWithDataFlag) {
  // No 0x8000: the packed-size field is ignored and the next block follows
  // the header directly.
  Block noData;
  noData.type = 0x7A;
  noData.packedSize = 5;
  Block withData = commentBlock(text("12345"));
  const std::string path =
      write(archive({noData, stored("a.bin", text("A")), withData, stored("b.bin", text("B"))}));
  EXPECT_EQ(names(path), (std::vector<std::string>{"a.bin", "b.bin"}));
}

TEST_F(RarReaderTest, NamesCompareWithSeparatorsAndUnderscoreAlikeIgnoringCase) {
  struct Case {
    const char* a;
    const char* b;
    bool match;
  };
  const Case cases[] = {
      {"dir\\ROM.BIN", "DIR/rom.bin", true}, {"dir\\ROM.BIN", "dir_rom.bin", true}, {"a/b_c\\d", "A\\B/C_D", true},
      {"rom.bin", "rom.bi", false},           {"rom.bin", "rom.bin ", false},         {"\xe9.bin", "\xc9.BIN", false},
      {"", "", true},
  };
  for (const auto& c : cases) EXPECT_EQ(rarNamesMatch(c.a, c.b), c.match) << c.a << " / " << c.b;

  const std::string path = write(archive({stored("x.txt", text("x")), stored("dir\\ROM.BIN", text("first")),
                                          stored("DIR/rom.bin", text("second")), stored("dir_rom.bin", text("third"))}));
  for (const char* wanted : {"dir\\ROM.BIN", "DIR/rom.bin", "dir_rom.bin"}) {
    const RarExtractResult r = rarExtractMember(reader_, wanted, path);
    ASSERT_TRUE(r.ok) << wanted;
    EXPECT_EQ(r.buffer, text("first")) << wanted;
  }
  EXPECT_FALSE(rarExtractMember(reader_, "dir.rom.bin", path).ok);
}

TEST_F(RarReaderTest, StoredMembersDeliverWhatTheArchiveHolds) {
  Block empty = stored("empty.bin", {});
  Block shortData = stored("short.bin", text("abc"));
  shortData.unpackedSize = 10;
  Block longData = stored("long.bin", text("abcdefgh"));
  longData.unpackedSize = 5;
  const std::string path = write(archive({empty, shortData, longData}));

  RarExtractResult r = rarExtractMember(reader_, "empty.bin", path);
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.buffer.empty());
  EXPECT_EQ(r.length, 0u);

  r = rarExtractMember(reader_, "short.bin", path);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.buffer.size(), 10u);
  EXPECT_EQ(r.length, 3u);
  EXPECT_EQ(Bytes(r.buffer.begin(), r.buffer.begin() + 3), text("abc"));

  r = rarExtractMember(reader_, "long.bin", path);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.length, 5u);
  EXPECT_EQ(r.buffer, text("abcde"));

  // Data cut by the end of the file.
  Bytes cut = archive({stored("cut.bin", text("0123456789"))});
  cut.resize(cut.size() - 4);
  r = rarExtractMember(reader_, "cut.bin", write(cut, "cut.rar"));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.buffer.size(), 10u);
  EXPECT_EQ(r.length, 6u);
  EXPECT_EQ(Bytes(r.buffer.begin(), r.buffer.begin() + 6), text("012345"));
}

TEST_F(RarReaderTest, PackedDataStartAfterTheWholeHeader) {
  const Bytes data = testing_support::patternBytes(333, 7);
  Block withExtra = stored("extra.bin", data);
  withExtra.extra = Bytes{0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 3, 4};
  const std::string longName(300, 'n');
  Block longNamed = stored(longName, text("long-named data"));
  const std::string path = write(archive({withExtra, longNamed, stored("after.bin", text("after"))}));

  const auto entries = rarListEntries(reader_, path);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].name, std::string(259, 'n'));
  EXPECT_EQ(entries[1].nameSize, 259u);
  EXPECT_EQ(entries[2].name, "after.bin");

  RarExtractResult r = rarExtractMember(reader_, "extra.bin", path);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.buffer, data);
  r = rarExtractMember(reader_, entries[1].name, path);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.buffer, text("long-named data"));
  // The full 300-byte name is cut the same way before comparing.
  r = rarExtractMember(reader_, longName, path);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.buffer, text("long-named data"));
  r = rarExtractMember(reader_, "after.bin", path);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.buffer, text("after"));

  // The same for a compressed member.
  rar_test::StreamWriter s;
  s.lzTables();
  for (char c : std::string("packed")) s.literal(static_cast<std::uint8_t>(c));
  Block packedExtra = rar_test::packed("p.bin", s.bytes(), text("packed"));
  packedExtra.extra = Bytes(8, 0xFF);
  Block packedLong = rar_test::packed(longName, s.bytes(), text("packed"));
  const std::string packedPath = write(archive({packedExtra, packedLong}), "packed.rar");
  for (const std::string& name : {std::string("p.bin"), longName}) {
    r = rarExtractMember(reader_, name, packedPath);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.length, 6u);
    EXPECT_EQ(r.buffer, text("packed"));
  }
}

TEST_F(RarReaderTest, NameEndsAtNulByte) {
  Block b = stored(std::string("rom.bin\0junk", 12), text("R"));
  const std::string path = write(archive({b}));
  const auto entries = rarListEntries(reader_, path);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "rom.bin");
  EXPECT_EQ(entries[0].nameSize, 12u);
  EXPECT_TRUE(rarExtractMember(reader_, "rom.bin", path).ok);
}

TEST_F(RarReaderTest, UnpackVersionOutsideThirteenToTwentyFails) {
  for (int version : {12, 29}) {
    Block bad = stored("bad.bin", text("bad"));
    bad.unpackVersion = static_cast<std::uint8_t>(version);
    const std::string plain = write(archive({bad, stored("good.bin", text("good"))}), "plain.rar");
    EXPECT_EQ(names(plain), (std::vector<std::string>{"bad.bin", "good.bin"}));
    EXPECT_FALSE(rarExtractMember(reader_, "bad.bin", plain).ok) << version;
    EXPECT_TRUE(rarExtractMember(reader_, "good.bin", plain).ok) << version;
    // In a solid archive every member before the wanted one is processed.
    const std::string solid = write(archive({bad, stored("good.bin", text("good"))}, 0x0008), "solid.rar");
    EXPECT_FALSE(rarExtractMember(reader_, "good.bin", solid).ok) << version;
  }
  for (int version : {13, 20}) {
    Block ok = stored("ok.bin", text("ok"));
    ok.unpackVersion = static_cast<std::uint8_t>(version);
    EXPECT_TRUE(rarExtractMember(reader_, "ok.bin", write(archive({ok}), "ok.rar")).ok) << version;
  }
}

TEST_F(RarReaderTest, EncryptedFlagIsNotActedOn) {
  Block enc = stored("enc.bin", text("as stored"));
  enc.flags = 0x0004;
  const RarExtractResult r = rarExtractMember(reader_, "enc.bin", write(archive({enc})));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.buffer, text("as stored"));
}

TEST_F(RarReaderTest, ShortFinalBlockHeaderReadsAsZeros) {
  // Seven bytes of an unknown block at the end: its size is read, the rest
  // of the 32 bytes count as zero, and the walk ends at end of file.
  Bytes bytes = archive({stored("a.bin", text("A"))});
  const Bytes tail = {0, 0, 0x7B, 0, 0, 7, 0};
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  EXPECT_EQ(names(write(bytes)), (std::vector<std::string>{"a.bin"}));
}

}  // namespace
