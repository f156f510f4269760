// SPDX-License-Identifier: MIT
// The example NoltInfo.cfg shipped in doc/: it must read without a single
// complaint, sort a collection into the directories it names, and audit to
// exactly the names its comments say stay unsorted.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "e2e/e2e_images.h"
#include "e2e/harness.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e;
using namespace testing_support;

// Its name fits two of the example's directories, Super/ and Makers/Thin Chen/. The test below
// expects the image in the first and the second to be created yet stay empty.
constexpr Known kSuperKong{0x59c7ff64, "Super Kong (1992) (Thin Chen Enterprise)"};
constexpr Known kTennis{0xbd004cb7, "Tennis Pro '92 (1992) (B.I.T.S)"};

void putExample(const Sandbox& s) {
  fs::copy_file(fs::path(NOLTSV_SOURCE_DIR) / "doc" / "NoltInfo.cfg", s.program() / "NoltInfo.cfg");
}

// Builds the text a run prints while it creates directories, two to a line: an even index leaves
// the line open and an odd one ends it. With five names, indexes 1 and 3 end their lines and the
// odd count adds the last line end. An empty list gives an empty string.
std::string creatingLines(const std::vector<std::string>& dirs) {
  std::string text;
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    char line[128];
    // A name under 25 characters is padded to that width and a longer one is kept whole. The
    // buffer has room for names of up to 115 bytes; beyond that snprintf would cut the tail, line
    // end included.
    std::snprintf(line, sizeof line, "Creating %-25s  %s", dirs[i].c_str(), i % 2 ? "\n" : "");
    text += line;
  }
  if (dirs.size() % 2) text += "\n";
  return text;
}

// No image is put in the sandbox, as the audit compares the table's names with the patterns alone.
// All eight names listed have (-) in place of a maker.
TEST(ExampleConfig, AuditListsOnlyTheImagesOfUnknownMakers) {
  Sandbox s;
  putExample(s);
  const auto r = s.run({"audit"});
  EXPECT_EQ(r.err, nativeLines(banner()));
  EXPECT_EQ(r.out, nativeLines(std::string("Unable to open NoltSV.db\n") + statsLine() +
                       "Unmatched listings in NoltInfo.cfg\n"
                       "Block Buster (199x) (-)\n"
                       "Challenger Tank (199x) (-)\n"
                       "Hero Kid (1992) (-)\n"
                       "Jacky Lucky (199x) (-)\n"
                       "Linear Racing (199x) (-)\n"
                       "Olympic Trials (199x) (-)\n"
                       "P-52 Sea Battle (199x) (-)\n"
                       "Soccer Champion (199x) (-)\n"
                       " \n"));
}

TEST(ExampleConfig, DirsSortsACollectionIntoItsDirectories) {
  Sandbox s;
  putExample(s);
  // The first four letters give Alie, Cave, Hero, Supe and Tenn. They must differ, or one image
  // would overwrite another and the count of 5 had and 27 missing of 32 would be off.
  for (const Known* k : {&kAlien, &kCave, &kHeroKid, &kSuperKong, &kTennis})
    writeBytes(s.start() / (std::string(k->name).substr(0, 4) + ".bin"), image(*k));

  const auto r = s.run({"rename", "dirs"});
  EXPECT_EQ(r.err, nativeLines(banner()));
  // Only the paths take the platform's separator, not the statistics line.
  EXPECT_EQ(r.out, nativeLines(std::string("Unable to open NoltSV.db\n") + statsLine()) +
                       native("Scanning ./*.bin.sv\n" +
                              creatingLines({"Super/", "Makers/Bon Treasure/", "Makers/Thin Chen/", "Makers/Supervision/",
                                             "Makers/Others/"})) +
                       nativeLines(missHeader(27) + haveHeader(5)));
  // Hero Kid has no maker to sort by and stays at the top.
  EXPECT_EQ(tree(s.start() / "SVRen"),
            (std::vector<std::string>{
                "Hero Kid (1992) (-).bin",
                "Makers/",
                "Makers/Bon Treasure/",
                "Makers/Bon Treasure/Cave Wonder (1992) (Bon Treasure).bin",
                "Makers/Others/",
                "Makers/Others/Tennis Pro '92 (1992) (B.I.T.S).bin",
                "Makers/Supervision/",
                "Makers/Supervision/Alien (199x) (Supervision).sv",
                "Makers/Thin Chen/",
                "Super/",
                "Super/Super Kong (1992) (Thin Chen Enterprise).bin",
            }));
  // Alien alone gets the ending .sv, which changes its name but not its bytes.
  EXPECT_EQ(readBytes(s.start() / "SVRen" / "Makers" / "Supervision" / "Alien (199x) (Supervision).sv"), image(kAlien));
}

}  // namespace
