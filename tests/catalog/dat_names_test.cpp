// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "catalog/dat_file.h"

namespace {

using namespace nolt::catalog;

// Runs checkFileName over a table of names, each paired with the one NameProblem it must return,
// then pins the texts nameProblemText gives for those problems. Accepted names sit beside near
// misses: "com1" is refused as a device, while "com10" and "com1x.bin" pass.
TEST(DatNames, EachRefusedNameGetsItsReason) {
  using P = NameProblem;
  // Rows with several faults fix which reason wins. "../x.bin" also holds a separator but must
  // give ParentDirectory, and "con." also ends with a dot but must give ReservedDevice. Reordering
  // the checks in checkFileName can therefore fail rows here.
  const struct {
    // A std::string can carry a zero byte: the row built with length 3 keeps all of "a\0b", where
    // a plain literal would end after "a" and lose the control character.
    std::string name;
    P problem;
  } cases[] = {
      {"Alien (Europe).bin", P::None},
      {"Tom & Jerry - Fish'n [!].sv", P::None},
      {"caf\xC3\xA9.bin", P::None},
      {".hidden", P::None},
      {"..bin", P::None},
      {"a..b", P::None},
      {"console.bin", P::None},
      {"com10", P::None},
      {"com\xC2\xB9x", P::None},
      {"COM\xE2\x81\xB4", P::None},  // superscript 4: no port
      {"CONIN", P::None},
      {"conout$x", P::None},
      {"xcon", P::None},
      {" con", P::None},
      {"com1x.bin", P::None},
      {"", P::Empty},
      {std::string(33, 'a'), P::TooLong},
      {std::string(32, 'a'), P::None},
      {"a\tb", P::ControlCharacter},
      {std::string("a\0b", 3), P::ControlCharacter},
      {"a\x1F", P::ControlCharacter},
      {"a\x7F", P::ControlCharacter},
      {"..", P::ParentDirectory},
      {"../x.bin", P::ParentDirectory},
      {"a\\..\\b", P::ParentDirectory},
      {"a/..", P::ParentDirectory},
      {"a/b.bin", P::PathSeparator},
      {"a\\b.bin", P::PathSeparator},
      {"/", P::PathSeparator},
      {"./a", P::PathSeparator},
      {"a<b", P::WindowsCharacter},
      {"a>b", P::WindowsCharacter},
      {"c:x", P::WindowsCharacter},
      {"say \"hi\"", P::WindowsCharacter},
      {"a|b", P::WindowsCharacter},
      {"why?", P::WindowsCharacter},
      {"*.bin", P::WindowsCharacter},
      {"CON", P::ReservedDevice},
      {"con", P::ReservedDevice},
      {"Prn", P::ReservedDevice},
      {"aux.bin", P::ReservedDevice},
      {"NUL.tar.gz", P::ReservedDevice},
      {"com1", P::ReservedDevice},
      {"COM9.txt", P::ReservedDevice},
      {"lpt1", P::ReservedDevice},
      {"LpT9.bin", P::ReservedDevice},
      {"lpt0.txt", P::ReservedDevice},
      {"COM0", P::ReservedDevice},
      {"COM\xC2\xB9", P::ReservedDevice},
      {"com\xC2\xB2.bin", P::ReservedDevice},
      {"LPT\xC2\xB3 .sv", P::ReservedDevice},
      {"CONIN$", P::ReservedDevice},
      {"conout$.log", P::ReservedDevice},
      {"con .txt", P::ReservedDevice},
      {"NUL  ", P::ReservedDevice},
      {"con.", P::ReservedDevice},
      {"name.", P::TrailingDotOrBlank},
      {"name ", P::TrailingDotOrBlank},
      {".", P::TrailingDotOrBlank},
      {"...", P::TrailingDotOrBlank},
      {" ", P::TrailingDotOrBlank},
  };
  // The limit of 32 is what the two rows of repeated 'a' straddle: 33 is TooLong, 32 still passes.
  // The name is printed on failure because all rows share this one expectation.
  for (const auto& c : cases) EXPECT_EQ(checkFileName(c.name, 32), c.problem) << '"' << c.name << '"';
}

TEST(DatNames, ReasonsAreFixedTexts) {
  // None maps to an empty text, so it is kept out of the list below, where each text must be
  // non-empty.
  EXPECT_EQ(nameProblemText(NameProblem::None), "");
  EXPECT_EQ(nameProblemText(NameProblem::ReservedDevice), "the name is a device name Windows reserves");
  EXPECT_EQ(nameProblemText(NameProblem::TrailingDotOrBlank), "the name ends with a dot or a blank");
  // Every problem has its own text.
  const NameProblem all[] = {
      NameProblem::Empty,           NameProblem::TooLong,           NameProblem::ControlCharacter,
      NameProblem::ParentDirectory, NameProblem::PathSeparator,     NameProblem::WindowsCharacter,
      NameProblem::ReservedDevice,  NameProblem::TrailingDotOrBlank};
  // The list is written by hand, so a new NameProblem is checked only once it is added there.
  for (const NameProblem a : all) {
    EXPECT_FALSE(nameProblemText(a).empty());
    for (const NameProblem b : all) {
      if (a != b) {
        EXPECT_NE(nameProblemText(a), nameProblemText(b));
      }
    }
  }
}

}  // namespace
