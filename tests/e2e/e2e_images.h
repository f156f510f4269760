// SPDX-License-Identifier: MIT
// Names and CRCs of a few known images used by the whole-run tests.
#pragma once

#include <cstdint>
#include <string>

#include "archive/zip/zip_builder.h"
#include "e2e/harness.h"
#include "version.h"

namespace e2e {

using nolt::base::kProgramVersion;

struct Known {
  std::uint32_t crc;
  const char* name;
};

inline constexpr Known kAlien{0x8dbb2c53, "Alien (199x) (Supervision)"};
inline constexpr Known kCave{0xe0266ce7, "Cave Wonder (1992) (Bon Treasure)"};
inline constexpr Known kChimera{0x4a458aa8, "Chimera (199x) (Supervision)"};
inline constexpr Known kHeroKid{0x25ddd6e1, "Hero Kid (1992) (-)"};

inline std::string missHeader(int missing, int of = 32) {
  return "You are missing " + std::to_string(missing) + " of " + std::to_string(of) +
         " known Watara Supervision (" + std::string(kProgramVersion) + ") ROMS\n\n";
}
inline std::string haveHeader(int had) {
  return "You have " + std::to_string(had) + " of 32 known Watara Supervision (" + std::string(kProgramVersion) + ") ROMS\n\n";
}

// What every run without NoltInfo.cfg and NoltSV.db prints before its work
// (with the platform's separator; line ends are the caller's to convert).
inline std::string defaultHead(const Sandbox& s) {
  return "Cannot open " + s.programDirText() + "NoltInfo.cfg Using Defaults\nUnable to open NoltSV.db\n" + statsLine() +
         testing_support::nativePaths("Scanning ./*.bin.sv\n");
}

inline testing_support::Bytes image(const Known& k, std::uint32_t seed = 1) { return testing_support::imageWithCrc(k.crc, 32768, seed); }

// The start directory of the plan, undo and zip tests: two copies of one
// image, another image, and an archive of two images that a rename leaves
// alone.
inline void fillTwoCopiesAndAPair(const Sandbox& s) {
  testing_support::writeBytes(s.start() / "alien.bin", image(kAlien));
  testing_support::writeBytes(s.start() / "alien2.bin", image(kAlien, 2));
  testing_support::writeBytes(s.start() / "cave.sv", image(kCave));
  testing_support::writeBytes(
      s.start() / "two.zip",
      zip_test::buildZip({zip_test::deflated("a.bin", image(kAlien, 3)), zip_test::deflated("c.bin", image(kCave, 4))}).bytes);
}

}  // namespace e2e
