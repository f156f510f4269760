// SPDX-License-Identifier: MIT
// The table a DAT gives: its entries' names, order, sizes and hashes, the
// lookup by CRC, size and hash, each name given once, and what is left out
// (each listed, and summed up for a run).
#include "catalog/dat_table.h"

#include "base/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace nolt;
using namespace nolt::catalog;

namespace {

DatLoad loadOf(const std::string& text) {
  const DatReadResult read = readDat(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  EXPECT_TRUE(read.dat) << read.error;
  if (!read.dat) return {};
  return datTableOf(*read.dat, "test.dat");
}

DatTable tableOf(const std::string& text) {
  DatLoad load = loadOf(text);
  EXPECT_TRUE(load.dat) << load.error;
  return std::move(*load.dat);
}

std::vector<std::string> textsOf(const RomTable& table) {
  std::vector<std::string> texts;
  for (int i = 0; i < table.size(); ++i) texts.push_back(base::crcText(table.crc(i)) + " " + std::string(table.displayName(i)));
  return texts;
}

std::vector<std::string> leftOutLines(const DatTable& t) {
  std::vector<std::string> lines;
  for (const LeftOut& l : t.leftOut) lines.push_back(t.leftOutLine(l));
  return lines;
}

base::Digest digestOf(base::HashKind kind, const std::string& hex) { return *base::parseDigest(kind, hex); }

TEST(DatTable, EntriesAreNamedByGameAndSortedByName) {
  const DatTable t = tableOf(
      "<datafile><header><name>Set</name><version>7</version></header>"
      "<game name=\"Zeta\"><rom name=\"z.bin\" size=\"32768\" crc=\"00000003\"/></game>"
      // A game of several roms: each entry adds its rom's name.
      "<game name=\"Multi\"><rom name=\"Side A.bin\" crc=\"00000002\"/><rom name=\"Side B.bin\" crc=\"00000001\"/>"
      "<rom name=\"readme.txt\"/></game>"
      "<game name=\"Alpha\"><rom name=\"a.bin\" crc=\"0000000A\" status=\"baddump\"/></game>"
      "</datafile>");
  EXPECT_EQ(textsOf(t.table), (std::vector<std::string>{"0000000a Alpha", "00000002 Multi - Side A",
                                                        "00000001 Multi - Side B", "00000003 Zeta"}));
  EXPECT_EQ(t.table.imageSize(3), std::optional<std::uint64_t>(32768));
  EXPECT_EQ(t.table.imageSize(0), std::nullopt);
  EXPECT_TRUE(t.table.badDump(0));
  EXPECT_FALSE(t.table.badDump(3));
  // The rom's own name, for the list of what is missing.
  EXPECT_EQ(t.table.romName(0), "a.bin");
  EXPECT_EQ(t.table.romName(1), "Side A.bin");
  EXPECT_EQ(t.table.identity(), "Set (7)");
  EXPECT_EQ(t.name, "Set");
  EXPECT_EQ(t.version, "7");
  EXPECT_TRUE(t.leftOut.empty());
  EXPECT_EQ(t.table.sizesGiven(), (std::vector<std::uint64_t>{32768}));
  EXPECT_TRUE(t.table.anyWithoutSize());
  EXPECT_FALSE(t.table.anyHash());
}

TEST(DatTable, LookupWantsTheSizeWhereTheDatGivesOne) {
  const DatTable t = tableOf(
      "<datafile>"
      "<game name=\"Big\"><rom name=\"b.bin\" size=\"65536\" crc=\"12345678\"/></game>"
      "<game name=\"Small\"><rom name=\"s.bin\" size=\"32768\" crc=\"12345678\"/></game>"
      "<game name=\"Any\"><rom name=\"a.bin\" crc=\"87654321\"/></game>"
      "</datafile>");
  // Table order: Any, Big, Small.
  EXPECT_EQ(t.table.find(0x12345678, 65536), 1);
  EXPECT_EQ(t.table.find(0x12345678, 32768), 2);
  EXPECT_EQ(t.table.find(0x12345678, 40000), -1);
  EXPECT_EQ(t.table.find(0x87654321, 40000), 0);
  EXPECT_EQ(findEntry(t.table, 0x12345678, 0, 32768), 2);
  EXPECT_EQ(findEntry(t.table, 0x12345677, 0x0000000f, 32768), 2);  // keyed
  EXPECT_TRUE(t.table.holdsCrc(0x12345678));
  EXPECT_FALSE(t.table.holdsCrc(0x11111111));
  EXPECT_EQ(t.table.sizesGiven(), (std::vector<std::uint64_t>{32768, 65536}));
}

// An entry that gives a hash is an image only when the image's hash of that
// kind is the entry's; of several entries with one CRC and size, the hash
// tells which.
TEST(DatTable, TheStrongestHashDecidesBetweenDumpsOfOneCrcAndSize) {
  const std::string shaA(40, 'a'), shaB(40, 'b'), md5(32, 'c');
  const DatTable t = tableOf(
      "<datafile>"
      "<game name=\"A\"><rom name=\"a.bin\" size=\"4\" crc=\"12345678\" md5=\"" + md5 + "\" sha1=\"" + shaA + "\"/></game>"
      "<game name=\"B\"><rom name=\"b.bin\" size=\"4\" crc=\"12345678\" sha1=\"" + shaB + "\"/></game>"
      "<game name=\"C\"><rom name=\"c.bin\" size=\"4\" crc=\"99999999\" md5=\"" + md5 + "\"/></game>"
      "<game name=\"D\"><rom name=\"d.bin\" size=\"4\" crc=\"77777777\"/></game>"
      "</datafile>");
  ASSERT_EQ(t.table.size(), 4);
  EXPECT_EQ(t.table.hash(0), digestOf(base::HashKind::Sha1, shaA));  // SHA-1 over MD5
  EXPECT_EQ(t.table.hash(2), digestOf(base::HashKind::Md5, md5));
  EXPECT_TRUE(t.table.anyHash());
  int computed = 0;
  const auto imageWith = [&](const base::Digest& d) {
    return [&computed, d](base::HashKind kind) {
      ++computed;
      EXPECT_EQ(kind, d.kind);
      return d;
    };
  };
  struct Case {
    std::uint32_t crc;
    base::Digest image;
    int entry, resembles;
    int hashesTaken;
  };
  const Case cases[] = {
      {0x12345678, digestOf(base::HashKind::Sha1, shaA), 0, -1, 1},
      {0x12345678, digestOf(base::HashKind::Sha1, shaB), 1, -1, 1},  // one SHA-1, taken once
      {0x12345678, digestOf(base::HashKind::Sha1, std::string(40, 'd')), -1, 0, 1},
      {0x99999999, digestOf(base::HashKind::Md5, std::string(32, 'e')), -1, 2, 1},
      {0x77777777, {}, 3, -1, 0},  // no hash to check: none is taken
      {0x55555555, {}, -1, -1, 0},
  };
  for (const Case& c : cases) {
    computed = 0;
    const Match m = matchImage(t.table, c.crc, 0, 4, imageWith(c.image));
    EXPECT_EQ(m.entry, c.entry) << std::hex << c.crc;
    EXPECT_EQ(m.resembles, c.resembles) << std::hex << c.crc;
    EXPECT_EQ(computed, c.hashesTaken);
    EXPECT_EQ(needsBytes(t.table, c.crc, 0, 4), c.hashesTaken > 0);
    if (m.resembles >= 0) {
      EXPECT_EQ(m.differs, t.table.hash(m.resembles).kind);
    }
    if (m.entry >= 0) {
      EXPECT_EQ(m.digest, c.image);
    }
  }
  // The right CRC at another size is no candidate at all.
  EXPECT_FALSE(needsBytes(t.table, 0x12345678, 0, 5));
}

// No two entries share a name: later entries (in file order) of a name are
// told apart by their rom's whole name, then by a number; roms of one game
// whose names lose nothing but their extension keep it; the same dump
// listed twice in a game is one entry.
TEST(DatTable, EveryNameIsGivenOnce) {
  const DatTable t = tableOf(
      "clrmamepro ( name Set )\n"
      // Headered and headerless dumps under one game name, as No-Intro's NES DAT lists them.
      "game ( name \"Clik (World)\" rom ( name \"Clik (World) (Unl).nes\" size 16400 crc 865709AB ) )\n"
      "game ( name \"Clik (World)\" rom ( name \"Clik (World) (Unl).unh\" size 16384 crc A2C2C172 ) )\n"
      // Even the rom's whole name repeats: a number tells the third apart.
      "game ( name \"Clik (World)\" rom ( name \"Clik (World) (Unl).unh\" size 16384 crc 00000001 ) )\n"
      // A MAME game whose roms differ only in their extensions, one listed twice.
      "game ( name 1943 rom ( name 1943.01 size 4 crc 00000011 ) rom ( name 1943.02 size 4 crc 00000012 )\n"
      "  rom ( name 1943.02 size 4 crc 00000012 ) rom ( name bg.rom size 4 crc 00000013 ) )\n"
      // A clone that lists its parent's rom again: the same dump, left out.
      "game ( name 1943j rom ( name 1943.01 size 4 crc 00000011 ) rom ( name 1943j.02 size 4 crc 00000022 ) )\n"
      // Not dumped: no entry, and no word about it.
      "game ( name Lost rom ( name lost.bin size 4 crc 00000033 status nodump ) )\n");
  EXPECT_EQ(textsOf(t.table), (std::vector<std::string>{
                                  "00000011 1943 - 1943.01", "00000012 1943 - 1943.02", "00000013 1943 - bg",
                                  "00000022 1943j - 1943j", "865709ab Clik (World)", "a2c2c172 Clik (World) (Unl).unh",
                                  "00000001 Clik (World) (Unl).unh (2)"}));
  EXPECT_EQ(leftOutLines(t), (std::vector<std::string>{
                                 "entry \"1943j - 1943\" is left out: its CRC 00000011 and size are those of \"1943 - 1943.01\""}));
}

// What cannot be an entry: each is listed with its line and reason, a
// handful each named for a run, more counted by reason.
TEST(DatTable, WhatIsLeftOutIsListedAndSummedUp) {
  const DatTable few = tableOf(
      "<datafile>\n"
      "<game name=\"B (World)\"><rom name=\"b.bin\" crc=\"00000001\"/></game>\n"
      "<game name=\"A (World)\"><rom name=\"a.bin\" crc=\"00000001\"/></game>\n"
      "<game name=\"CON\"><rom name=\"c.bin\" crc=\"00000002\"/></game>\n"
      "<game name=\"Sized\"><rom name=\"s.bin\" size=\"1\" crc=\"00000001\"/></game>\n"
      "<game name=\"Huge\"><rom name=\"h.bin\" size=\"16777217\" crc=\"00000003\"/></game>\n"
      "<game name=\"Odd\"><rom name=\"o.bin\" size=\"1\" crc=\"0000001\"/></game>\n"
      "<game name=\"Largest\"><rom name=\"l.bin\" size=\"16777216\" crc=\"00000004\"/></game>\n"
      "</datafile>");
  EXPECT_EQ(textsOf(few.table), (std::vector<std::string>{"00000001 A (World)", "00000004 Largest", "00000001 Sized"}));
  const std::vector<std::string> lines = {
      "line 4: entry \"CON\" is refused: " + std::string(nameProblemText(NameProblem::ReservedDevice)),
      "line 6: entry \"Huge\" is left out: its size 16777217 is larger than the 16 MiB an image may have",
      "line 7: rom \"o.bin\" is left out: its crc \"0000001\" is not 8 hexadecimal digits",
      "entry \"B (World)\" is left out: its CRC 00000001 is that of \"A (World)\""};
  EXPECT_EQ(leftOutLines(few), lines);
  EXPECT_EQ(few.summary(), lines);

  // Six and more are counted, one line per reason.
  std::string xml = "<datafile>\n";
  for (int i = 0; i < 1200; ++i) xml += "<game name=\"Clone " + std::to_string(i) + "\"><rom name=\"x\" crc=\"00000001\"/></game>\n";
  xml += "<game name=\"a/b\"><rom name=\"x\" crc=\"00000002\"/></game>\n";
  xml += "<game name=\"Odd\"><rom name=\"x\" crc=\"00000002\" sha1=\"00\"/></game>\n</datafile>\n";
  const DatTable many = tableOf(xml);
  EXPECT_EQ(many.table.size(), 1);
  EXPECT_EQ(many.leftOut.size(), 1201u);
  EXPECT_EQ(many.summary(), (std::vector<std::string>{
                                "1 rom left out: a size, crc or hash it gives is malformed; `audit` lists them",
                                "1 entry refused: its name cannot be a file name; `audit` lists them",
                                "1,199 entries left out: they share a rom with an earlier entry; `audit` lists them"}));
}

// A DAT may make a run hold only so much: past a bound it is refused with
// the reason, and so is one that gives no usable entry.
TEST(DatTable, ADatPastABoundOrWithoutEntriesIsRefused) {
  std::string many = "clrmamepro ( name x )\n";
  for (std::size_t i = 0; i <= kMaxDatRoms; ++i) many += "game ( name g rom ( name r size 1 crc 12345678 ) )\n";
  EXPECT_EQ(loadOf(many).error, "it gives more than 200,000 roms with a CRC, more than a run may hold");

  std::string names = "clrmamepro ( name x )\n";
  const std::string longName(kMaxDisplayName, 'n');
  for (std::size_t i = 0; i < (kMaxDatTextBytes / kMaxDisplayName) / 2 + 1000; ++i) {
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08zx", i);
    // The rom's name shares nothing with its game's, so both are kept whole.
    names += "game ( name \"" + longName.substr(0, kMaxDisplayName - 8) + crc + "\" rom ( name \"r" +
             longName.substr(1) + "\" crc " + crc + " ) )\n";
  }
  EXPECT_EQ(loadOf(names).error, "the names of its roms take more than 16 MiB, more than a run may hold");

  EXPECT_EQ(loadOf("<datafile><game name=\"a/b\"><rom name=\"x\" crc=\"12345678\"/></game></datafile>").error,
            "it gives no usable entry (no rom with a CRC and a usable name)");
  // A DAT of facts about games: CRCs, but no game names.
  EXPECT_EQ(loadOf("game ( comment \"Alien\" rom ( crc 8DBB2C53 ) )\ngame ( comment x rom ( crc 12345678 ) )").error,
            "it gives no usable entry: none of its 2 roms with a CRC belongs to a game with a name (a DAT of facts "
            "about games, not a set of dumps)");
}

TEST(DatTable, CountsSetTheirThousandsApart) {
  EXPECT_EQ(countText(0), "0");
  EXPECT_EQ(countText(999), "999");
  EXPECT_EQ(countText(1000), "1,000");
  EXPECT_EQ(countText(11333), "11,333");
  EXPECT_EQ(countText(1234567), "1,234,567");
}

}  // namespace
