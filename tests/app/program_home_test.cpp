// SPDX-License-Identifier: MIT
#include "app/program_home.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "catalog/reports.h"
#include "catalog/rom_database.h"
#include "platform/platform.h"
#include "support/test_support.h"

using namespace nolt;
using namespace nolt::base;
using namespace nolt::catalog;
using namespace nolt::app;

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// An unset and an empty NOLTSV_HOME both fall back to the program's directory. A named home gets
// one trailing separator, added only where it is missing, so the last two rows expect the same
// string.
TEST(ProgramHome, PortableBuildsKeepTheProgramDirectoryUnlessNoltsvHomeSaysOtherwise) {
  struct Case {
    std::optional<std::string> noltsvHome;
    std::string expected;
  };
  const std::string program = platform::programDirectory();
  const Case cases[] = {
      {std::nullopt, program},
      {"", program},
      {"/srv/images/home", std::string("/srv/images/home") + platform::kSeparator},
      {std::string("/srv/images/home") + platform::kSeparator, std::string("/srv/images/home") + platform::kSeparator},
  };
  // Set for every row so that a portable lookup that consulted it would fail the comparison below.
  ScopedEnv config("XDG_CONFIG_HOME", "/elsewhere");
  for (const Case& c : cases) {
    ScopedEnv home("NOLTSV_HOME", c.noltsvHome);
    const ProgramHome found = findProgramHome(false);
    EXPECT_EQ(found.directory, c.expected) << c.noltsvHome.value_or("(unset)");
    // A home the user names is made when needed; the program's directory never is.
    EXPECT_EQ(found.createWhenWriting, c.expected != program) << c.noltsvHome.value_or("(unset)");
  }
}

// Installed builds, with a home of the user's, are made for Linux.
#ifndef _WIN32
TEST(ProgramHome, InstalledBuildsUseTheUsersConfigurationDirectory) {
  struct Case {
    std::optional<std::string> noltsvHome, xdg, home;
    std::string expected;
  };
  // Rows run from the strongest source to the weakest. NOLTSV_HOME is taken as it stands,
  // XDG_CONFIG_HOME gains "noltsv/" and HOME gains ".config/noltsv/". The last row shows that
  // empty values count as unset and that a trailing slash is not doubled.
  const Case cases[] = {
      {"/chosen", "/xdg", "/home/ann", "/chosen/"},
      {std::nullopt, "/xdg", "/home/ann", "/xdg/noltsv/"},
      {std::nullopt, "/xdg/", "/home/ann", "/xdg/noltsv/"},
      {std::nullopt, std::nullopt, "/home/ann", "/home/ann/.config/noltsv/"},
      {"", "", "/home/ann/", "/home/ann/.config/noltsv/"},
  };
  for (const Case& c : cases) {
    ScopedEnv a("NOLTSV_HOME", c.noltsvHome), b("XDG_CONFIG_HOME", c.xdg), h("HOME", c.home);
    const ProgramHome found = findProgramHome(true);
    EXPECT_EQ(found.directory, c.expected);
    EXPECT_TRUE(found.createWhenWriting);
  }
  // Without HOME the password database names the home directory.
  ScopedEnv a("NOLTSV_HOME", std::nullopt), b("XDG_CONFIG_HOME", std::nullopt), h("HOME", std::nullopt);
  const std::string user = platform::userHomeDirectory();
  ASSERT_FALSE(user.empty());
  // The directory found may or may not end in a slash, so the expected path adds one only when
  // needed.
  EXPECT_EQ(findProgramHome(true).directory, (user.back() == '/' ? user : user + "/") + ".config/noltsv/");
}

TEST(ProgramHome, MadePrivateOnlyWhenTheDatabaseIsWritten) {
  TempDir root;
  const fs::path home = root.path() / "config" / "noltsv";
  // The pass without a database must come first: it leaves "config" unmade, which the next pass
  // checks again before its own write makes it.
  for (const bool noDb : {true, false}) {
    TestRun run(root.path(), home);
    run.places.createHome = true;
    RomDatabase db(RomTable::builtIn());
    resetEntryState(db);
    writeHaveReports(run.services, run.places, noDb, db);  // nothing had: nothing written, nothing made
    EXPECT_FALSE(fs::exists(root.path() / "config"));
    // One known entry now counts as had, so there is something to record and only noDb can hold
    // the database back.
    db.knownCopies[0] = 1;
    writeHaveReports(run.services, run.places, noDb, db);
    EXPECT_EQ(fs::exists(home / "NoltSV.db"), !noDb);
  }
  struct stat st {};
  ASSERT_EQ(::stat(home.c_str(), &st), 0);
  // The mask drops the file type bits. The parent directory, made on the way, is held to the same
  // mode below.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((root.path() / "config").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}
#endif

}  // namespace
