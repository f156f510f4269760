// SPDX-License-Identifier: MIT
// The table a DAT gives: its entries' names, order and sizes, the lookup by
// CRC and size, and what is left out.
#include "catalog/dat_table.h"

#include "base/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace nolt;
using namespace nolt::catalog;

namespace {

DatTable tableOf(const std::string& xml) {
  const DatReadResult read = readDat(std::span(reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size()));
  EXPECT_TRUE(read.dat) << read.error;
  return datTableOf(*read.dat);
}

std::vector<std::string> textsOf(const RomTable& table) {
  std::vector<std::string> texts;
  for (int i = 0; i < table.size(); ++i) texts.push_back(nolt::base::crcText(table.crc(i)) + " " + std::string(table.displayName(i)));
  return texts;
}

TEST(DatTable, EntriesAreNamedByGameAndSortedByName) {
  const DatTable t = tableOf(
      "<datafile>"
      "<game name=\"Zeta\"><rom name=\"z.bin\" size=\"32768\" crc=\"00000003\"/></game>"
      // A game of several roms: each entry adds its rom's name.
      "<game name=\"Multi\"><rom name=\"Side A.bin\" crc=\"00000002\"/><rom name=\"Side B.bin\" crc=\"00000001\"/>"
      "<rom name=\"readme.txt\"/></game>"
      "<game name=\"Alpha\"><rom name=\"a.bin\" crc=\"0000000A\"/></game>"
      "</datafile>");
  EXPECT_EQ(textsOf(t.table), (std::vector<std::string>{"0000000a Alpha", "00000002 Multi - Side A",
                                                        "00000001 Multi - Side B", "00000003 Zeta"}));
  EXPECT_EQ(t.table.entry(3).size, std::optional<std::uint64_t>(32768));
  EXPECT_EQ(t.table.entry(0).size, std::nullopt);
  EXPECT_TRUE(t.warnings.empty());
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
}

TEST(DatTable, UnusableNamesAndDuplicatesAreLeftOutWithALineEach) {
  const DatTable t = tableOf(
      "<datafile>\n"
      "<game name=\"B (World)\"><rom name=\"b.bin\" crc=\"00000001\"/></game>\n"
      "<game name=\"A (World)\"><rom name=\"a.bin\" crc=\"00000001\"/></game>\n"
      "<game name=\"CON\"><rom name=\"c.bin\" crc=\"00000002\"/></game>\n"
      "<game name=\"Sized\"><rom name=\"s.bin\" size=\"1\" crc=\"00000001\"/></game>\n"
      "</datafile>");
  EXPECT_EQ(textsOf(t.table), (std::vector<std::string>{"00000001 A (World)", "00000001 Sized"}));
  EXPECT_EQ(t.warnings, (std::vector<std::string>{
                            "line 4: entry \"CON\" is refused: " + std::string(nameProblemText(NameProblem::ReservedDevice)),
                            "entry \"B (World)\" is left out: its CRC 00000001 is that of \"A (World)\""}));
}

}  // namespace
