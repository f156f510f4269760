// SPDX-License-Identifier: MIT
#include "catalog/dat_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace nolt::catalog;
using nolt::base::digestText;

// A view, not a copy: the string must outlive the reading. A temporary passed in the same
// expression as readDat is enough, since it lives to the end of that full expression.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The text handed over at most `piece` bytes per read, as a slow source would.
DatInput inPieces(const std::string& text, std::size_t piece) {
  // The caller's text is captured by reference and must outlive the returned input. The position
  // belongs to the lambda, hence mutable, so each call of inPieces starts again at the first byte.
  return [&text, piece, at = std::size_t{0}](std::uint8_t* into, std::size_t room) mutable {
    // The smallest of the three bounds wins. Seven bytes of text in pieces of 3, with room enough,
    // come as 3, 3, 1 and then 0, and the reads after that go on giving 0.
    const std::size_t n = std::min({room, piece, text.size() - at});
    std::copy_n(text.data() + at, n, into);
    at += n;
    return n;
  };
}

// One rom as a comparable row: its hashes as "md5 sha1 sha256" texts.
using Row = std::tuple<std::string, std::string, std::string, std::optional<std::uint64_t>,
                       std::optional<std::uint32_t>, std::string, std::string, std::size_t>;

// A hash that was not given adds no characters, but both separators stay, so a missing hash can't
// be mistaken for another one. A rom with a sha1 only gives a space, the 40 digits and a space.
std::string hashesOf(const DatRom& r) {
  return digestText(r.md5) + " " + digestText(r.sha1) + " " + digestText(r.sha256);
}

// Keeps the order of the catalog, so comparing two results also compares the order of the roms.
// The problem text is not part of a row; tests that care about it look at it themselves.
std::vector<Row> rows(const DatFile& dat) {
  std::vector<Row> out;
  for (const DatRom& r : dat.roms)
    out.emplace_back(r.game, r.gameDescription, r.name, r.size, r.crc, hashesOf(r), r.status, r.line);
  return out;
}

// The same catalog in both forms, line for line, with what each form may
// carry besides (ignored elements, attributes, fields and blocks).
const char* const kLogiqx = R"DAT(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE datafile PUBLIC "-//Logiqx//DTD ROM Management Datafile//EN" "http://www.logiqx.com/Dats/datafile.dtd">
<datafile>
  <header>
    <name>Watara - Supervision</name>
    <description>Watara - Supervision (20240101)</description>
    <version>20240101</version>
    <author>someone</author>
  </header>
  <game name="Alien (Europe)" cloneof="x">
    <description>Alien</description>
    <rom name="Alien (Europe).bin" size="32768" crc="0a1b2c3d" md5="CF443F0A812AC7C34E33469F9E8132A8" sha1="e20ae19d0555dc8d34da8f16d2d7bcce8c9856da"/>
  </game>
  <machine name="Tom &amp; Jerry">
    <year>1992</year>
    <rom name="Tom &amp; Jerry (A).bin" size="65536" crc="DEADBEEF" status="verified"/>
    <rom name="Tom &amp; Jerry (B).bin" size="0" crc="00000000" sha256="E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"/>
    <disk name="ignored" sha1="00"/>
    <description>Tom and Jerry</description>
  </machine>
  <game name="Missing">
    <rom name="Missing.bin" status="nodump"/>
  </game>
</datafile>
)DAT";

const char* const kClrMamePro =
    "\xEF\xBB\xBF"  // a byte order mark, as some tools write
    R"DAT(
clrmamepro (
	name "Watara - Supervision"
	description "Watara - Supervision (20240101)"
	version 20240101
	author someone
)

game (
	name "Alien (Europe)"
	description Alien
	rom ( name "Alien (Europe).bin" size 32768 crc 0a1b2c3d md5 CF443F0A812AC7C34E33469F9E8132A8 sha1 E20AE19D0555DC8D34DA8F16D2D7BCCE8C9856DA )
)
machine ( name "Tom & Jerry"
	year 1992
	rom ( name "Tom & Jerry (A).bin" size 65536 crc DEADBEEF flags verified )
	rom ( name "Tom & Jerry (B).bin" size 0 crc 00000000 sha256 e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855 )
	disk ( name ignored sha1 00 )
	description "Tom and Jerry"
)
game ( name Missing
	rom ( name Missing.bin status nodump )
)
resource ( name bios rom ( name bios.bin size 1 crc 11111111 ) )
)DAT";

// The second game gives its description after its roms, yet both roms must carry "Tom and Jerry",
// so a reader can't settle that value when it meets a rom. Missing.bin separates absent from zero:
// its size and crc are empty, while Tom & Jerry (B).bin has a real size of 0 and a real crc of 0.
// Hash digits compare in lower case whichever case the catalog used.
TEST(DatFile, BothFormsGiveTheSameValues) {
  // Just the two separators that hashesOf leaves when a rom has no hash at all.
  const std::string none = "  ";
  const std::vector<Row> expected = {
      {"Alien (Europe)", "Alien", "Alien (Europe).bin", 32768, 0x0a1b2c3du,
       "cf443f0a812ac7c34e33469f9e8132a8 e20ae19d0555dc8d34da8f16d2d7bcce8c9856da ", "", 12},
      {"Tom & Jerry", "Tom and Jerry", "Tom & Jerry (A).bin", 65536, 0xDEADBEEFu, none, "verified", 16},
      {"Tom & Jerry", "Tom and Jerry", "Tom & Jerry (B).bin", 0, 0u,
       "  e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", "", 17},
      {"Missing", "", "Missing.bin", std::nullopt, std::nullopt, none, "nodump", 22},
  };
  const struct {
    const char* text;
    DatForm form;
  } forms[] = {{kLogiqx, DatForm::Logiqx}, {kClrMamePro, DatForm::ClrMamePro}};
  for (const auto& f : forms) {
    const std::string text = f.text;
    const DatReadResult result = readDat(bytesOf(text));
    ASSERT_TRUE(result.dat) << result.error;
    EXPECT_EQ(result.error, "");
    const DatFile& dat = *result.dat;
    EXPECT_EQ(dat.form, f.form);
    EXPECT_EQ(dat.name, "Watara - Supervision");
    EXPECT_EQ(dat.description, "Watara - Supervision (20240101)");
    EXPECT_EQ(dat.version, "20240101");
    EXPECT_EQ(rows(dat), expected) << int(f.form);
    // Rows leave the problem out, so a rom wrongly marked as malformed would show only here.
    for (const DatRom& r : dat.roms) EXPECT_EQ(r.problem, "") << r.name;
    // Three games for four roms: Tom & Jerry counts once, machine counts like game, and resource
    // and the header don't count.
    EXPECT_EQ(dat.games, 3u);
  }
}

// Many roms, so that tokens straddle the slices the XML is fed in; both
// forms, read by content, agree to the last rom.
TEST(DatFile, LargeCatalogsAgreeAcrossForms) {
  // Each form spends exactly one line before its first game, and each game takes one line, so game
  // i stands on line i + 2 in both and the line numbers can be compared directly.
  std::string xml = "<datafile>\n", cmp = "clrmamepro ( name big )\n";
  for (int i = 0; i < 4000; ++i) {
    const std::string n = std::to_string(i);
    // Eight hexadecimal digits and the terminating zero.
    char crc[9];
    // The unsigned product wraps modulo 2^32, and as the factor is odd, no two games share a crc.
    // Game 1 gets 9e3779b1 and game 2 gets 3c6ef362. The padding to eight digits matters, as a
    // shorter crc is malformed: game 0 needs 00000000.
    std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(i) * 2654435761u);
    xml += "<game name=\"Game " + n + "\"><description>Game number " + n + "</description><rom name=\"g" + n +
           ".bin\" size=\"" + n + "\" crc=\"" + crc + "\"/></game>\n";
    cmp += "game ( name \"Game " + n + "\" description \"Game number " + n + "\" rom ( name g" + n + ".bin size " + n +
           " crc " + crc + " ) )\n";
  }
  xml += "</datafile>\n";
  const DatReadResult a = readDat(bytesOf(xml));
  const DatReadResult b = readDat(bytesOf(cmp));
  ASSERT_TRUE(a.dat) << a.error;
  ASSERT_TRUE(b.dat) << b.error;
  ASSERT_EQ(a.dat->roms.size(), 4000u);
  ASSERT_EQ(b.dat->roms.size(), 4000u);
  for (std::size_t i = 0; i < 4000; ++i) {
    const DatRom& x = a.dat->roms[i];
    const DatRom& y = b.dat->roms[i];
    // An ASSERT, so that the first rom that differs ends the test instead of printing up to 4000
    // failures.
    ASSERT_EQ(std::tie(x.game, x.gameDescription, x.name, x.size, x.crc, x.line),
              std::tie(y.game, y.gameDescription, y.name, y.size, y.crc, y.line))
        << i;
  }
  const DatRom& last = a.dat->roms.back();
  EXPECT_EQ(last.game, "Game 3999");
  EXPECT_EQ(last.size, 3999u);
  EXPECT_EQ(last.crc, 3999u * 2654435761u);
  EXPECT_EQ(last.line, 4001u);
}

TEST(DatFile, FormIsToldByContent) {
  // The mark is followed by spaces and a line break, so the first character that tells the form is
  // not at a fixed offset.
  const std::string utf8Bom = "\xEF\xBB\xBF  \r\n<datafile><game name=\"a\"><rom name=\"b\"/></game></datafile>";
  // UTF-16 little-endian with its byte order mark.
  std::string utf16 = "\xFF\xFE";
  // Widening a character by a zero byte gives correct UTF-16 only because the text is plain ASCII.
  // The zeros are appended one at a time because a literal holding them would be cut at the first
  // when turned into a string.
  for (const char c : std::string("<datafile><game name=\"a\"><rom name=\"b\"/></game></datafile>")) {
    utf16 += c;
    utf16 += '\0';
  }
  // Blank lines come first here too, and there is no clrmamepro header: a game block alone is
  // enough to tell the form.
  const std::string cmp = "\n\n  game ( name a rom ( name b ) )";
  for (const auto& [text, form] :
       {std::pair{utf8Bom, DatForm::Logiqx}, std::pair{utf16, DatForm::Logiqx}, std::pair{cmp, DatForm::ClrMamePro}}) {
    const DatReadResult r = readDat(bytesOf(text));
    ASSERT_TRUE(r.dat) << r.error;
    EXPECT_EQ(r.dat->form, form);
    ASSERT_EQ(r.dat->roms.size(), 1u);
    EXPECT_EQ(r.dat->roms[0].game, "a");
    EXPECT_EQ(r.dat->roms[0].name, "b");
  }
}

// A DOCTYPE is taken, with a public or system identifier (whose DTD is never
// read) and an internal subset that declares elements and attributes.
TEST(DatFile, DoctypesAreTaken) {
  // The &amp; is one of the entities XML itself defines, so it must still be expanded when a
  // DOCTYPE is present, although references to other names are refused.
  const std::string body = "<datafile>\n<game name=\"a &amp; b\"><rom name=\"a.bin\" crc=\"12345678\"/></game>\n</datafile>\n";
  // No identifier here has to lead to a readable DTD for the test to pass. The last DOCTYPE has
  // the word "entity" inside a comment, which must not be taken for a declaration.
  for (const std::string doctype : {
           "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
           "\"http://www.logiqx.com/Dats/datafile.dtd\">",
           "<!DOCTYPE datafile SYSTEM \"file:///etc/passwd\">",
           "<!DOCTYPE datafile [\n<!ELEMENT datafile ANY>\n<!ATTLIST rom crc CDATA #IMPLIED>\n<!-- no entity here -->\n]>",
       }) {
    const DatReadResult r = readDat(bytesOf("<?xml version=\"1.0\"?>\n" + doctype + "\n" + body));
    ASSERT_TRUE(r.dat) << r.error;
    ASSERT_EQ(r.dat->roms.size(), 1u);
    EXPECT_EQ(r.dat->roms[0].game, "a & b");
    EXPECT_EQ(r.dat->roms[0].crc, 0x12345678u);
  }
}

// A software list: the list names itself in its root's attributes, a
// software is named by its title (its short name where it has none), and
// its roms are those of its parts' data areas.
TEST(DatFile, SoftwareListsAreReadByTheirTitles) {
  // Only the sha1 is given for alien.bin, so its expected hash text is the digits with one
  // separator on each side.
  const std::string sha1 = "e20ae19d0555dc8d34da8f16d2d7bcce8c9856da";
  const std::string xml =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE softwarelist SYSTEM \"softwarelist.dtd\">\n"
      "<softwarelist name=\"svision\" description=\"Watara Supervision cartridges\">\n"
      "\t<software name=\"alien\">\n"
      "\t\t<description>Alien</description>\n"
      "\t\t<part name=\"cart\" interface=\"svision_cart\">\n"
      "\t\t\t<dataarea name=\"rom\" size=\"65536\">\n"
      "\t\t\t\t<rom name=\"alien.bin\" size=\"32768\" crc=\"8dbb2c53\" sha1=\"" + sha1 + "\" offset=\"0\"/>\n"
      "\t\t\t\t<rom size=\"32768\" offset=\"0x8000\" loadflag=\"reload\"/>\n"
      "\t\t\t</dataarea>\n"
      "\t\t\t<rom name=\"stray.bin\" crc=\"11111111\"/>\n"
      "\t\t</part>\n"
      "\t</software>\n"
      "\t<software name=\"noname\" cloneof=\"alien\">\n"
      "\t\t<part name=\"cart\"><dataarea name=\"rom\">"
      "<rom name=\"n.bin\" size=\"4\" crc=\"22222222\" status=\"baddump\"/>"
      "<rom name=\"m.bin\" size=\"4\" status=\"nodump\"/></dataarea></part>\n"
      "\t</software>\n"
      "</softwarelist>\n";
  const DatReadResult r = readDat(bytesOf(xml));
  ASSERT_TRUE(r.dat) << r.error;
  const DatFile& dat = *r.dat;
  EXPECT_EQ(dat.form, DatForm::SoftwareList);
  EXPECT_EQ(dat.name, "svision");
  EXPECT_EQ(dat.description, "Watara Supervision cartridges");
  EXPECT_EQ(dat.games, 2u);
  EXPECT_EQ(rows(dat), (std::vector<Row>{
                           {"Alien", "Alien", "alien.bin", 32768, 0x8dbb2c53u, " " + sha1 + " ", "", 8},
                           {"Alien", "Alien", "", 32768, std::nullopt, "  ", "", 9},
                           {"noname", "", "n.bin", 4, 0x22222222u, "  ", "baddump", 15},
                           {"noname", "", "m.bin", 4, std::nullopt, "  ", "nodump", 15},
                       }));
}

// A malformed size, crc or hash costs its own rom only, in either form,
// and says where and why.
TEST(DatFile, MalformedValuesLeaveOutThatRomOnly) {
  // The two taken values are read only when why is empty; in the refused cases their zeros are
  // fillers.
  struct Case {
    const char* field;
    const char* value;
    const char* why;  // empty when the rom is taken, with these values
    std::uint64_t takenSize;
    std::uint32_t takenCrc;
  };
  const std::string sha1 = "e20ae19d0555dc8d34da8f16d2d7bcce8c9856da";
  // The size cases sit on both sides of the 64-bit limit: 18446744073709551615 is 2^64 - 1 and is
  // taken, one more is refused and must not wrap to 0. Leading zeros are decimal, so "007" is 7. A
  // digest has to have the exact length of its own field: 40 good digits are right for sha1 and
  // wrong for sha256. Upper-case digits are taken.
  const Case cases[] = {
      {"crc", "1234567", "its crc \"1234567\" is not 8 hexadecimal digits", 0, 0},
      {"crc", "123456789", "its crc \"123456789\" is not 8 hexadecimal digits", 0, 0},
      {"crc", "1234567g", "its crc \"1234567g\" is not 8 hexadecimal digits", 0, 0},
      {"crc", "0x123456", "its crc \"0x123456\" is not 8 hexadecimal digits", 0, 0},
      {"crc", "", "its crc \"\" is not 8 hexadecimal digits", 0, 0},
      {"size", "12a", "its size \"12a\" is not a decimal number", 0, 0},
      {"size", "-1", "its size \"-1\" is not a decimal number", 0, 0},
      {"size", "0x10", "its size \"0x10\" is not a decimal number", 0, 0},
      {"size", "", "its size \"\" is not a decimal number", 0, 0},
      {"size", "18446744073709551616", "its size \"18446744073709551616\" is not a decimal number", 0, 0},
      {"md5", "00", "its md5 \"00\" is not 32 hexadecimal digits", 0, 0},
      {"sha1", "e20ae19d0555dc8d34da8f16d2d7bcce8c9856dz", "its sha1 \"e20ae19d0555dc8d34da8f16d2d7bcce8c9856dz\" is not 40 hexadecimal digits", 0, 0},
      {"sha256", "e20ae19d0555dc8d34da8f16d2d7bcce8c9856da", "its sha256 \"e20ae19d0555dc8d34da8f16d2d7bcce8c9856da\" is not 64 hexadecimal digits", 0, 0},
      {"size", "18446744073709551615", "", 18446744073709551615u, 2},
      {"size", "007", "", 7, 2},
      {"crc", "FFFFFFFF", "", 2, 0xFFFFFFFFu},
      {"sha1", "E20AE19D0555DC8D34DA8F16D2D7BCCE8C9856DA", "", 2, 2},
  };
  for (const Case& c : cases) {
    const std::string field = c.field;
    // The odd rom gives size 2 and crc 00000002 unless the case sets them.
    std::string xmlRom = "<rom name=\"odd\"", cmpRom = "rom ( name odd";
    // Both forms get size and crc in the same order, with the case's value in place of the default
    // when it is about that field. For crc "FFFFFFFF" the XML rom reads size="2" crc="FFFFFFFF".
    // The ClrMamePro values are quoted so that an empty one is still a value: a field with nothing
    // after it would stop the whole reading instead of costing one rom.
    for (const char* f : {"size", "crc"}) {
      // The loop variable is a C string, so it is turned into a std::string before the comparison
      // with "size"; comparing the two pointers would compare addresses, not text.
      const std::string value = field == f ? c.value : (std::string(f) == "size" ? "2" : "00000002");
      xmlRom += std::string(" ") + f + "=\"" + value + "\"";
      cmpRom += std::string(" ") + f + " \"" + value + "\"";
    }
    // A hash comes as a third field beside a good size and crc. In the refused cases this shows
    // that one bad field also discards the good ones.
    if (field != "size" && field != "crc") {
      xmlRom += " " + field + "=\"" + c.value + "\"";
      cmpRom += " " + field + " \"" + c.value + "\"";
    }
    const std::string xml =
        std::string("<datafile>\n<game name=\"g\">\n<rom name=\"first\" size=\"1\" crc=\"00000001\"/>\n") + xmlRom +
        "/>\n<rom name=\"last\" size=\"3\" crc=\"00000003\"/>\n</game>\n</datafile>\n";
    const std::string cmp = std::string("game (\nname g\nrom ( name first size 1 crc 00000001 )\n") + cmpRom + " )\n" +
                            "rom ( name last size 3 crc 00000003 )\n)\n";
    for (const std::string& text : {xml, cmp}) {
      const DatReadResult r = readDat(bytesOf(text));
      ASSERT_TRUE(r.dat) << r.error;
      const DatFile& dat = *r.dat;
      // Three, not two: a malformed rom stays in the list with its reason and is not dropped.
      ASSERT_EQ(dat.roms.size(), 3u) << c.field << " " << c.value;
      EXPECT_EQ(dat.roms.front().name, "first");
      EXPECT_EQ(dat.roms.back().name, "last");
      EXPECT_EQ(dat.roms.back().crc, 3u);
      EXPECT_EQ(dat.roms.back().game, "g");
      const DatRom& odd = dat.roms[1];
      EXPECT_EQ(odd.name, "odd");
      EXPECT_EQ(odd.line, 4u);
      EXPECT_EQ(odd.game, "g");
      EXPECT_EQ(odd.problem, c.why) << text;
      if (std::string(c.why).empty()) {
        EXPECT_EQ(odd.size, c.takenSize);
        EXPECT_EQ(odd.crc, c.takenCrc);
        // The digest was given in upper case, so the comparison with the lower-case text shows
        // that the case of the digits is not kept.
        if (field == "sha1") {
          EXPECT_EQ(digestText(odd.sha1), sha1);
        }
      } else {
        // Nothing of it is taken but its name.
        EXPECT_EQ(odd.size, std::nullopt);
        EXPECT_EQ(odd.crc, std::nullopt);
        EXPECT_FALSE(strongestHash(odd).given());
      }
    }
  }
}

// Every malformed rom is kept with its reason, however many: bounding them
// is the table's business.
TEST(DatFile, EveryMalformedRomKeepsItsReasonAndLine) {
  std::string xml = "<datafile><game name=\"g\">\n";
  for (int i = 0; i < 150; ++i) xml += "<rom name=\"r\" crc=\"bad\"/>\n";
  xml += "<rom name=\"good\" crc=\"12345678\"/>\n</game></datafile>";
  const DatReadResult r = readLogiqxDat(bytesOf(xml));
  ASSERT_TRUE(r.dat) << r.error;
  ASSERT_EQ(r.dat->roms.size(), 151u);
  for (std::size_t i = 0; i < 150; ++i) {
    EXPECT_EQ(r.dat->roms[i].problem, "its crc \"bad\" is not 8 hexadecimal digits");
    EXPECT_EQ(r.dat->roms[i].line, i + 2);
  }
  EXPECT_EQ(r.dat->roms[150].name, "good");
  EXPECT_EQ(r.dat->roms[150].problem, "");
}

// Gives an empty text for n = 0. The depth and length cases below are built with it.
std::string repeat(const std::string& part, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += part;
  return out;
}

// What cannot be read at all: the error names the line and the fault. An
// entity declaration stops the reading where it stands, so nothing is ever
// expanded; a reference to an entity no declaration gives (which a DTD
// that is never read might) stops it too, in content and in attributes.
TEST(DatFile, RefusalsNameTheLineAndTheFault) {
  // One byte over the limit. LimitsAreInclusiveAndUnkeptTextIsNotHeld takes a value of exactly the
  // limit, so the two tests together fix the bound.
  const std::string tooLong(kDatMaxValueBytes + 1, 'a');
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      // Logiqx
      {"<?xml version=\"1.0\"?>\n<!DOCTYPE d [\n<!ENTITY a \"aaaaaaaaaa\">\n<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;\">\n]>\n"
       "<datafile><game name=\"&b;\"/></datafile>",
       "line 3: an entity declaration is refused"},
      {"<!DOCTYPE datafile [<!ENTITY ext SYSTEM \"file:///etc/passwd\">]>\n<datafile><game name=\"x\">&ext;</game>"
       "</datafile>",
       "line 1: an entity declaration is refused"},
      {"<!DOCTYPE datafile [<!ENTITY % p SYSTEM \"http://example.org/p.dtd\"> %p; ]>\n<datafile/>",
       "line 1: an entity declaration is refused"},
      {"<!DOCTYPE datafile SYSTEM \"d.dtd\" [\n<!ATTLIST rom crc CDATA #IMPLIED>\n<!ATTLIST game name CDATA \"a&x;b\">\n]>\n"
       "<datafile><game/></datafile>",
       "line 3: a default for the attribute \"name\" is refused"},
      {"<?xml version=\"1.0\"?>\n<!DOCTYPE datafile SYSTEM \"datafile.dtd\">\n<datafile>\n<game name=\"a&x;b\"/>\n</datafile>",
       "line 4: the entity reference &x; is refused: it would be declared in a DTD, and no DTD is read"},
      {"<?xml version=\"1.0\"?>\n<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
       "\"http://www.logiqx.com/Dats/datafile.dtd\">\n<datafile><game name=\"g\">\n<description>a&copy;b</description>"
       "</game></datafile>",
       "line 4: the entity reference &copy; is refused: it would be declared in a DTD, and no DTD is read"},
      {"<datafile>\n<game name=\"x\">&ext;</game>\n</datafile>", "line 2: undefined entity"},
      {"<datafile>\n<game name=\"a\">\n<rom name=\"b\"/>\n", "line 4: no element found"},
      {"<datafile>\n<game name=\"a", "line 2: unclosed token"},
      {"<datafile>\n<game name=\"a\">\n</datafile>", "line 3: mismatched tag"},
      {"<datafile/>\nab\"cd", "line 2: junk after document element"},
      // The same with the reader's first 64 KiB slice ending between a and b.
      {"<datafile><!--" + std::string(65506, 'c') + "--></datafile>\nab\"cd", "line 2: junk after document element"},
      {"<catalog>\n<game name=\"a\"/>\n</catalog>", "line 1: the root element \"catalog\" is not datafile or softwarelist"},
      {"<datafile>\n" + repeat("<x>", kDatMaxDepth) + repeat("</x>", kDatMaxDepth) + "</datafile>",
       "line 2: elements nest deeper than 32 levels"},
      {"<datafile>\n<game name=\"" + tooLong + "\"/></datafile>",
       "line 2: the name of a game is longer than 4096 bytes"},
      {"<datafile><game name=\"g\">\n<rom name=\"" + tooLong + "\"/></game></datafile>",
       "line 2: the name of a rom is longer than 4096 bytes"},
      {"<datafile><game name=\"g\">\n<rom name=\"r\" status=\"" + tooLong + "\"/></game></datafile>",
       "line 2: the status of a rom is longer than 4096 bytes"},
      {"<datafile><header>\n<description>" + repeat("abc\n", 1025) + "</description></header></datafile>",
       "line 1026: the text of <description> is longer than 4096 bytes"},
      {"<datafile>\n<!--" + std::string(2 * kDatMaxMarkupBytes, 'c') + "--></datafile>",
       "line 2: a piece of markup is longer than 1048576 bytes"},
      // ClrMamePro
      {"clrmamepro ( name x )\ngame ( name a\nrom ( name b size 1",
       "line 3: the \"rom\" block opened on line 3 is not closed"},
      {"game ( name a\n", "line 2: the \"game\" block opened on line 1 is not closed"},
      {"game (\r\nname a\r\n", "line 3: the \"game\" block opened on line 1 is not closed"},
      {"game (\rname a\r\r", "line 4: the \"game\" block opened on line 1 is not closed"},
      {"resource ( name a ( ( )\n", "line 2: the \"resource\" block opened on line 1 is not closed"},
      {"game ( name a )\n)", "line 2: ')' closes no block"},
      {"( game )", "line 1: expected a block name such as game, not '('"},
      {"\"game\" ( )", "line 1: expected a block name such as game, not the quoted value \"game\""},
      {"game name a", "line 1: expected '(' after \"game\", not \"name\""},
      {"game (\n name \"abc\n)", "line 2: a quoted value is not closed on its line"},
      {"game ( name \"abc", "line 1: a quoted value is not closed on its line"},
      {"game ( name a description )", "line 1: the field \"description\" has no value"},
      {"game ( name ( a ) )", "line 1: the field \"name\" needs a value, not a block"},
      {"game ( rom ( size ( 1 ) ) )", "line 1: the field \"size\" needs a value, not a block"},
      {"game ( rom x )", "line 1: the field \"rom\" needs a block ( ... )"},
      {"game ( \"name\" a )", "line 1: expected a field name, not the quoted value \"name\""},
      {"game ( name a\x01z )", "line 1: control character 0x01"},
      {"game ( name \"a\x7fz\" )", "line 1: control character 0x7f"},
      {"game ( x " + repeat("( ", kDatMaxDepth) + repeat(") ", kDatMaxDepth) + ")",
       "line 1: blocks nest deeper than 32 levels"},
      {"game ( rom ( x " + repeat("( ", kDatMaxDepth - 1) + repeat(") ", kDatMaxDepth) + ")",
       "line 1: blocks nest deeper than 32 levels"},
      {"game ( name " + tooLong + " )", "line 1: the value of \"name\" is longer than 4096 bytes"},
      {"clrmamepro ( description \"" + tooLong + "\" )",
       "line 1: the value of \"description\" is longer than 4096 bytes"},
      {"game ( rom ( name a flags " + tooLong + " ) )", "line 1: the value of \"flags\" is longer than 4096 bytes"},
      {"", "line 1: no blocks such as game ( ... ) in the file"},
      {"  \n\t\n", "line 1: no blocks such as game ( ... ) in the file"},
  };
  for (const auto& c : cases) {
    const DatReadResult r = readDat(bytesOf(c.text));
    // A refusal gives no partial catalog: even where games were read before the fault, the result
    // holds only the error.
    EXPECT_FALSE(r.dat) << c.error;
    // The whole message is compared, line number included. Only the start of the text is printed,
    // since some cases run to megabytes.
    EXPECT_EQ(r.error, c.error) << c.text.substr(0, 80);
    // Where reads end changes nothing.
    for (const std::size_t piece : {1, 3}) {
      // One byte at a time cuts every token and parts a carriage return from its line feed, which
      // must still count as one line end. Pieces of 3 put the cuts in other places. The line and
      // the wording have to come out the same as when the whole text is at hand.
      EXPECT_EQ(readDat(inPieces(c.text, piece)).error, c.error) << "in pieces of " << piece << ": " << c.text.substr(0, 80);
    }
  }
}

// The bounds themselves are allowed, and text that is not kept is not
// bounded: it is passed over as it comes.
TEST(DatFile, LimitsAreInclusiveAndUnkeptTextIsNotHeld) {
  // Exactly the limit, and used for the game's name, its description and the rom's name, so that
  // each of these is tried at its bound.
  const std::string longest(kDatMaxValueBytes, 'n');
  // The datafile element and 31 nested ones make the 32 levels allowed. They are closed before the
  // game opens, so the depth has to come down again for the rom's own nested elements to fit. The
  // notes are 3 MiB, above both the value limit of 4096 bytes and the markup limit of 1048576, and
  // must still pass, being text that nobody keeps.
  const std::string xml = "<datafile>" + repeat("<x>", kDatMaxDepth - 1) + repeat("</x>", kDatMaxDepth - 1) +
                          "<game name=\"" + longest + "\"><description>" + longest + "</description>" + "<notes>" +
                          std::string(3 << 20, 't') + "</notes><rom name=\"" + longest +
                          "\"><x><x><x>deep</x></x></x></rom></game></datafile>";
  // Here the game and rom blocks already take two levels, so 30 more reach the 32 allowed. The
  // notes are one quoted value of 3 MiB, passed over because the field is not kept; the same
  // length in name or description would be refused.
  const std::string cmp = "game ( name " + longest + " description \"" + longest + "\" notes \"" +
                          std::string(3 << 20, 't') + "\" rom ( name " + longest + " x " +
                          repeat("( ", kDatMaxDepth - 2) + repeat(") ", kDatMaxDepth - 2) + ") )";
  for (const std::string& text : {xml, cmp}) {
    const DatReadResult r = readDat(bytesOf(text));
    ASSERT_TRUE(r.dat) << r.error;
    ASSERT_EQ(r.dat->roms.size(), 1u);
    // The kept values must come back whole, not cut short at the limit.
    EXPECT_EQ(r.dat->roms[0].game, longest);
    EXPECT_EQ(r.dat->roms[0].gameDescription, longest);
    EXPECT_EQ(r.dat->roms[0].name, longest);
  }
}

}  // namespace
