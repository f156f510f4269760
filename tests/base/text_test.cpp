// SPDX-License-Identifier: MIT
#include "base/text.h"

#include <gtest/gtest.h>

using namespace nolt;
using namespace nolt::base;

namespace {

// The dots in the list belong to its entries: "bin.sv" takes a.sv but not a.bin, and "sv" without
// a dot matches nothing. A trailing dot, as in ".bin.", lets in names without an extension such as
// "readme".
TEST(Text, EndingTestAgainstExtensionLists) {
  struct Case {
    const char* name;
    const char* list;
    bool expected;
  };
  const Case cases[] = {
      {"alien.bin", ".bin.sv", true},   {"ALIEN.SV", ".bin.sv", true},  {"alien.txt", ".bin.sv", false},
      {"sv", ".bin.sv", false},         {"GAME.ZIP", ".zip", true},     {"Game.Rar", ".rar", true},
      {"GAME.GZ", ".gz", true},         {"readme", ".bin.", true},      {"x", ".", true},
      {"a.bin", "bin.sv", false},       {"a.sv", "bin.sv", true},       {"", ".bin", false},
      {".bin", ".bin", true},           {"emu.EXE", ".exe", true},      {"a.bin.gz", ".bin.sv", false},
  };
  for (const Case& c : cases) EXPECT_EQ(hasImageExtension(c.name, c.list), c.expected) << c.name << " " << c.list;
}

// A name without an extension answers ".", not an empty text, and so do a leading dot (".hidden")
// and a trailing one ("x."). The extension keeps its case: "a.b.BIN" splits at the last dot into
// "a.b" and ".BIN".
TEST(Text, ExtensionRules) {
  struct Case {
    const char* name;
    const char* ext;
    const char* stem;
  };
  const Case cases[] = {
      {"Alien.bin", ".bin", "Alien"}, {"a.b.BIN", ".BIN", "a.b"}, {"noext", ".", "noext"},
      {".hidden", ".", ".hidden"},    {"x.", ".", "x"},           {".a.sv", ".sv", ".a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extensionOf(c.name), c.ext) << c.name;
    EXPECT_EQ(withoutExtension(c.name), c.stem) << c.name;
  }
  EXPECT_EQ(toLower("GaMe.BIN"), "game.bin");
}

}  // namespace
