// SPDX-License-Identifier: MIT
#include "base/output_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/platform.h"
#include "support/faulty_file_system.h"
#include "support/test_support.h"

using namespace nolt;
using namespace nolt::base;

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using platform::FileKind;
using platform::OpenMode;

// Sorted names of the entries directly in dir.
std::vector<std::string> tree(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(OutputFiles, PlacesTextInStartDirAndDatabaseBesideProgram) {
  TempDir start, prog;
  TestRun run(start.path(), prog.path());
  struct Case {
    FilePlaces places;
    fs::path expected;
  };
  for (const Case& c : {Case{textFilePlaces(run.places, "SVHave"), start.path() / "SVHave.txt"},
                        Case{textFilePlaces(run.places, "Nolt_ZIP.txt"), start.path() / "Nolt_ZIP.txt"},
                        Case{homeFilePlaces(run.places, "NoltSV.db"), prog.path() / "NoltSV.db"}}) {
    const auto f = openPlacedFile(run.services, c.places, OpenMode::Write, FileKind::Text);
    ASSERT_NE(f, nullptr) << c.places.usual;
    EXPECT_TRUE(platform::writeText(*f, "x"));
    EXPECT_EQ(readText(c.expected), "x") << c.places.usual;
  }
  EXPECT_EQ(homeFilePlaces(run.places, "NoltSV.db").fallback, "");
  EXPECT_EQ(run.console.err(), "");
  // A start directory given with its separator gets no second one.
  run.places.startDir = start.str() + platform::kSeparator;
  EXPECT_NE(openPlacedFile(run.services, textFilePlaces(run.places, "SVMiss"), OpenMode::Write, FileKind::Text),
            nullptr);
  EXPECT_TRUE(fs::exists(start.path() / "SVMiss.txt"));
}

// The run's fallback directory, which the program opens as a directory
// other users may share.
TEST(OutputFiles, FallsBackToTheFallbackDirectoryButNeverThroughALink) {
  TempDir prog;
  TestRun run(prog.path() / "missing-start", prog.path());
  CapturedConsole& console = run.console;
  const std::string name = "SVLog";
  const FilePlaces places = textFilePlaces(run.places, name);
  const std::string fallbackText = run.places.fallbackDir + name + ".txt";
  const fs::path fallback = u8path(fallbackText);
  fs::remove(fallback);

  const auto f = openPlacedFile(run.services, places, OpenMode::Append, FileKind::Text);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(platform::writeText(*f, "line\n"));
  EXPECT_TRUE(f->close());
  EXPECT_EQ(readText(fallback), nativeLines("line\n"));
  EXPECT_EQ(console.err(), "Using default log: " + fallbackText + "\n");
  fs::remove(fallback);

#ifndef _WIN32
  // POSIX: symbolic links. A link planted in the shared directory must not redirect the write.
  const fs::path victim = prog.path() / "victim";
  writeText(victim, "precious");
  fs::create_symlink(victim, fallback);
  EXPECT_EQ(openPlacedFile(run.services, places, OpenMode::Write, FileKind::Text), nullptr);
  EXPECT_EQ(openPlacedFile(run.services, places, OpenMode::Read, FileKind::Text), nullptr);
  EXPECT_EQ(readText(victim), "precious");
  fs::remove(fallback);
#endif
}

// A place takes a new version only when no directory holds its name and
// the temporary file can be made there; otherwise the fallback is tried, as
// for a file that cannot be opened.
TEST(OutputFiles, ReplacementFileSkipsAPlaceThatCannotTakeIt) {
  TempDir prog;
  TempDir fallbackDir;
  const std::string name = "SVMiss";
  const fs::path fallback = fallbackDir.path() / (name + ".txt");
  // The file of that name and any temporary file made for it.
  const auto leftInFallback = [&] {
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(fallbackDir.path())) {
      const std::string entry = utf8(e.path().filename());
      if (entry.find(name + ".txt") != std::string::npos) left.push_back(entry);
    }
    return left;
  };

  // The start directory's name is held by a directory, or the start
  // directory is missing, so that no temporary file can be made there.
  for (const bool missingStart : {false, true}) {
    SCOPED_TRACE(missingStart ? "missing start directory" : "directory in the start directory");
    const fs::path start = prog.path() / (missingStart ? "missing" : "start");
    TestRun run(start, prog.path());
    run.places.fallbackDir = fallbackDir.str() + platform::kSeparator;
    const FilePlaces places = textFilePlaces(run.places, name);
    if (!missingStart) fs::create_directories(u8path(places.usual));

    auto f = ReplacementFile::create(run.services, places, FileKind::Text);
    ASSERT_NE(f, nullptr);
    platform::writeText(f->file(), "new\n");
    EXPECT_TRUE(f->commit());
    EXPECT_EQ(readText(fallback), nativeLines("new\n"));
    EXPECT_EQ(run.console.err(), "Using default log: " + places.fallback + "\n");
    fs::remove(fallback);

    // A directory holds the name in the fallback directory too: no file,
    // no word, no temporary file anywhere.
    fs::create_directory(fallback);
    EXPECT_EQ(ReplacementFile::create(run.services, places, FileKind::Text), nullptr);
    EXPECT_EQ(run.console.err(), "Using default log: " + places.fallback + "\n");
    EXPECT_TRUE(fs::is_empty(fallback));
    EXPECT_EQ(leftInFallback(), std::vector<std::string>{name + ".txt"});
    if (!missingStart) {
      EXPECT_EQ(tree(start), std::vector<std::string>{name + ".txt"});
      EXPECT_TRUE(fs::is_empty(u8path(places.usual)));
    }
    fs::remove(fallback);
  }

  // A file of the program's home has no fallback.
  TestRun run(prog.path(), prog.path());
  fs::create_directory(prog.path() / "NoltSV.db");
  EXPECT_EQ(ReplacementFile::create(run.services, homeFilePlaces(run.places, "NoltSV.db"), FileKind::Binary), nullptr);
  EXPECT_EQ(run.console.err(), "");
  EXPECT_TRUE(fs::is_empty(prog.path() / "NoltSV.db"));
  EXPECT_EQ(tree(prog.path()), (std::vector<std::string>{"NoltSV.db", "start"}));
}

TEST(OutputFiles, LogsOpenLazilyOnceAndClose) {
  TempDir start;
  TestRun run(start.path(), start.path());
  CapturedConsole& console = run.console;
  writeText(start.path() / "SVLog.txt", "earlier\n");
  Log changeLog("SVLog", run.services, run.places);
  Log rarErrors("Nolt_RAR", run.services, run.places);
  EXPECT_FALSE(changeLog.isOpen());
  ASSERT_TRUE(changeLog.open());
  ASSERT_TRUE(changeLog.open());
  changeLog.append("later\n");
  ASSERT_TRUE(rarErrors.open());
  changeLog.close(run.services.console.err);
  rarErrors.close(run.services.console.err);
  EXPECT_FALSE(changeLog.isOpen());
  EXPECT_FALSE(rarErrors.isOpen());
  EXPECT_EQ(console.err(), "");
  EXPECT_EQ(readText(start.path() / "SVLog.txt"), "earlier\n" + nativeLines("later\n"));
  EXPECT_TRUE(fs::exists(start.path() / "Nolt_RAR.txt"));
}

TEST(OutputFiles, AFailedLogWriteIsReportedOncePerLog) {
  TempDir start;
  TestRun run(start.path(), start.path());
  CapturedConsole& console = run.console;
  FaultyFileSystem faulty;
  run.services.fs = &faulty;
  faulty.failNth(Fault::Write, 2);
  Log scanListing("SVScan", run.services, run.places);
  Log changeLog("SVLog", run.services, run.places);
  for (const char* line : {"one\n", "two\n", "three\n"}) scanListing.line("%s", line);
  changeLog.line("%s", "other\n");
  changeLog.close(run.services.console.err);
  scanListing.close(run.services.console.err);
  EXPECT_EQ(console.err(),
            "Cannot write " + (start.path() / "SVScan.txt").string() + ": " + platform::errorText(kNoSpaceError) + "\n");
  EXPECT_EQ(readText(start.path() / "SVScan.txt"), nativeLines("one\n"));
  EXPECT_EQ(readText(start.path() / "SVLog.txt"), nativeLines("other\n"));
}

TEST(OutputFiles, ReplacementFileReplacesOnlyWhenWrittenWhole) {
  // Each fault in turn: the write, the flush to disk, the close, the
  // rename over the old file. The old file stays whole, no temporary
  // file is left, and one line says what failed.
  for (const Fault fault : {Fault::Write, Fault::Sync, Fault::Close, Fault::Replace}) {
    TempDir start;
    TestRun run(start.path(), start.path());
    CapturedConsole& console = run.console;
    FaultyFileSystem faulty;
    run.services.fs = &faulty;
    writeText(start.path() / "SVHave.txt", "earlier run\n");
    faulty.failNth(fault, 1);
    auto f = ReplacementFile::create(run.services, textFilePlaces(run.places, "SVHave"), FileKind::Text);
    ASSERT_NE(f, nullptr);
    platform::writeText(f->file(), "this run\n");
    EXPECT_FALSE(f->commit());
    EXPECT_EQ(readText(start.path() / "SVHave.txt"), "earlier run\n") << int(fault);
    EXPECT_EQ(tree(start.path()), std::vector<std::string>{"SVHave.txt"}) << int(fault);
    const std::string err = console.err();
    EXPECT_TRUE(err.starts_with("Cannot write " + (start.path() / "SVHave.txt").string() + ": ")) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
  // Without a fault the new version takes the old one's place.
  TempDir start;
  TestRun run(start.path(), start.path());
  writeText(start.path() / "SVHave.txt", "earlier run\n");
  auto f = ReplacementFile::create(run.services, textFilePlaces(run.places, "SVHave"), FileKind::Text);
  ASSERT_NE(f, nullptr);
  platform::writeText(f->file(), "this run\n");
  EXPECT_TRUE(f->commit());
  EXPECT_EQ(readText(start.path() / "SVHave.txt"), nativeLines("this run\n"));
  EXPECT_EQ(tree(start.path()), std::vector<std::string>{"SVHave.txt"});
  EXPECT_EQ(run.console.err(), "");
}

}  // namespace
