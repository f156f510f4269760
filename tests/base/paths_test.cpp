// SPDX-License-Identifier: MIT
// Paths as the journal records them and plan and undo show them: without
// their "." levels, their directory, and below the start directory.
#include "base/paths.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

using namespace nolt::base;
using testing_support::nativePaths;

namespace {

TEST(Paths, LevelsParentsAndWhatLiesBelow) {
  struct Case {
    const char* path;
    const char* whole;   // without "." levels
    const char* parent;
    const char* below;   // as shown below /roms
  };
  const Case cases[] = {
      {"/roms/./Alien.bin", "/roms/Alien.bin", "/roms", "Alien.bin"},
      {"/roms//SVRen/./x.bin", "/roms/SVRen/x.bin", "/roms/SVRen", "SVRen/x.bin"},
      {"/roms", "/roms", "/", "/roms"},
      {"/romsx/a.bin", "/romsx/a.bin", "/romsx", "/romsx/a.bin"},
      {"./a.bin", "a.bin", ".", "a.bin"},
      {".", ".", ".", "."},
      {"/home/u/temp/_a.bin", "/home/u/temp/_a.bin", "/home/u/temp", "/home/u/temp/_a.bin"},
      {"/roms/../x", "/roms/../x", "/roms/..", "../x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(withoutDotLevels(nativePaths(c.path)), nativePaths(c.whole));
    EXPECT_EQ(parentOf(withoutDotLevels(nativePaths(c.path))), nativePaths(c.parent));
    EXPECT_EQ(shownBelow(nativePaths("/roms/."), nativePaths(c.path)), nativePaths(c.below));
  }
#ifdef _WIN32
  EXPECT_EQ(withoutDotLevels("C:/roms\\.\\a.bin"), "C:\\roms\\a.bin");
  EXPECT_EQ(withoutDotLevels("C:\\"), "C:\\");
  EXPECT_EQ(parentOf("C:\\a.bin"), "C:\\");
  EXPECT_EQ(withoutDotLevels("\\\\server\\share\\.\\a"), "\\\\server\\share\\a");
#endif
}

}  // namespace
