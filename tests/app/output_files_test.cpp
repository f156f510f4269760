/*
 * Exercises the code that opens output files, keeps the logs, replaces reports and sizes the work
 * buffer, against real temporary directories rather than mocks. Each file test builds a
 * RunContext, captures its console, sets the start and program directories, and then compares the
 * bytes on disk and the console text with what is expected. Tests that need a failing disk put a
 * FaultyFileSystem into the context before any file is opened, so that the chosen operation fails
 * at a known count. The work buffer test needs no directories and watches pointer and capacity
 * instead.
 */
#include "app/output_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "app/run_context.h"
#include "support/faulty_file_system.h"
#include "platform/platform.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using platform::FileKind;
using platform::OpenMode;

// Sorted names of the entries directly in dir.
std::vector<std::string> tree(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // directory_iterator promises no order, so without the sort a comparison with a fixed list could
  // fail by chance.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(OutputFiles, PlacesTextInStartDirAndDatabaseBesideProgram) {
  TempDir start, prog;
  RunContext ctx;
  CapturedConsole console(ctx);
  setDirs(ctx, start.path(), prog.path());
  struct Case {
    const char* name;
    fs::path expected;
  };
  // The file kind is Text in all three cases, so the name alone decides. "SVHave" gains .txt,
  // "Nolt_ZIP.txt" does not gain a second one, and "NoltSV.db" keeps its ending and goes to the
  // program directory.
  for (const Case& c : {Case{"SVHave", start.path() / "SVHave.txt"}, Case{"Nolt_ZIP.txt", start.path() / "Nolt_ZIP.txt"},
                        Case{"NoltSV.db", prog.path() / "NoltSV.db"}}) {
    const auto f = openOutputFile(ctx, c.name, OpenMode::Write, FileKind::Text);
    ASSERT_NE(f, nullptr) << c.name;
    EXPECT_TRUE(platform::writeText(*f, "x"));
    // The file is still open here, so the check also requires that written text reaches the disk
    // without waiting for the close.
    EXPECT_EQ(readText(c.expected), "x") << c.name;
  }
  EXPECT_EQ(console.err(), "");
  // A start directory given with its separator gets no second one.
  ctx.startDir = start.str() + platform::kSeparator;
  EXPECT_NE(openOutputFile(ctx, "SVMiss", OpenMode::Write, FileKind::Text), nullptr);
  EXPECT_TRUE(fs::exists(start.path() / "SVMiss.txt"));
}

// The fallback is /tmp/ on POSIX and C:\ on Windows, whose root Wine lets
// anyone write.
TEST(OutputFiles, FallsBackToTheFixedDirectoryButNeverThroughALink) {
  TempDir prog;
  RunContext ctx;
  CapturedConsole console(ctx);
  // "missing-start" is never created, so opening a file in the start directory has to fail and the
  // fallback is used.
  setDirs(ctx, prog.path() / "missing-start", prog.path());
  const std::string name = utf8(prog.path().filename());  // unique while prog lives
  const std::string fallbackText = platform::fallbackDirectory() + name + ".txt";
  const fs::path fallback = u8path(fallbackText);
  // The file is opened for appending below, so a leftover of the same name would spoil the exact
  // comparison. Removing a path that does not exist is no error.
  fs::remove(fallback);

  const auto f = openOutputFile(ctx, name, OpenMode::Append, FileKind::Text);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(platform::writeText(*f, "line\n"));
  EXPECT_TRUE(f->close());
  EXPECT_EQ(readText(fallback), nativeLines("line\n"));
  EXPECT_EQ(console.err(), "Using default log: " + fallbackText + "\n");
  fs::remove(fallback);

#ifndef _WIN32
  // POSIX: symbolic links. A link planted in the shared directory must not redirect the write.
  const fs::path victim = prog.path() / "victim";
  // The victim holds known text, so a write that followed the link would show up as changed or
  // emptied content.
  writeText(victim, "precious");
  fs::create_symlink(victim, fallback);
  // Opening for writing could truncate the target before a single byte is written, so the open
  // itself must fail. Reading through the link is refused as well.
  EXPECT_EQ(openOutputFile(ctx, name, OpenMode::Write, FileKind::Text), nullptr);
  EXPECT_EQ(openOutputFile(ctx, name, OpenMode::Read, FileKind::Text), nullptr);
  EXPECT_EQ(readText(victim), "precious");
  // Removing a symbolic link takes away the link and leaves its target alone.
  fs::remove(fallback);
#endif
}

TEST(OutputFiles, LogsOpenLazilyAndCloseTogether) {
  TempDir start;
  RunContext ctx;
  CapturedConsole console(ctx);
  setDirs(ctx, start.path(), start.path());
  writeText(start.path() / "SVLog.txt", "earlier\n");
  ASSERT_TRUE(openLog(ctx, ctx.logs.changeLog));
  // The address is kept to show that a second openLog leaves the open file in place instead of
  // opening another one.
  const platform::File* first = ctx.logs.changeLog.file.get();
  ASSERT_TRUE(openLog(ctx, ctx.logs.changeLog));
  EXPECT_EQ(ctx.logs.changeLog.file.get(), first);
  appendToLog(ctx, ctx.logs.changeLog, "later\n");
  // Nothing is written to this log. Opening it is enough to create Nolt_RAR.txt, which is checked
  // at the end.
  ASSERT_TRUE(openLog(ctx, ctx.logs.rarErrorLog));
  closeLogFiles(ctx.logs, ctx.console.err);
  EXPECT_EQ(ctx.logs.changeLog.file, nullptr);
  EXPECT_EQ(ctx.logs.rarErrorLog.file, nullptr);
  EXPECT_EQ(console.err(), "");
  EXPECT_EQ(readText(start.path() / "SVLog.txt"), "earlier\n" + nativeLines("later\n"));
  EXPECT_TRUE(fs::exists(start.path() / "Nolt_RAR.txt"));
}

TEST(OutputFiles, AFailedLogWriteIsReportedOncePerLog) {
  TempDir start;
  RunContext ctx;
  CapturedConsole console(ctx);
  FaultyFileSystem faulty;
  ctx.fs = &faulty;
  setDirs(ctx, start.path(), start.path());
  // "one" is written, "two" hits the fault and is reported, and "three" is neither written nor
  // reported again. The change log then still takes its line, so one log's failure does not
  // silence another.
  faulty.failNth(Fault::Write, 2);
  for (const char* line : {"one\n", "two\n", "three\n"}) logLine(ctx, ctx.logs.scanListing, "%s", line);
  logLine(ctx, ctx.logs.changeLog, "%s", "other\n");
  closeLogFiles(ctx.logs, ctx.console.err);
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
    RunContext ctx;
    CapturedConsole console(ctx);
    FaultyFileSystem faulty;
    ctx.fs = &faulty;
    setDirs(ctx, start.path(), start.path());
    writeText(start.path() / "SVHave.txt", "earlier run\n");
    faulty.failNth(fault, 1);
    auto f = ReplacementFile::create(ctx, "SVHave", FileKind::Text);
    ASSERT_NE(f, nullptr);
    // The result is ignored because with Fault::Write the failure happens here already. In each of
    // the four cases commit must return false.
    platform::writeText(f->file(), "this run\n");
    EXPECT_FALSE(f->commit());
    EXPECT_EQ(readText(start.path() / "SVHave.txt"), "earlier run\n") << int(fault);
    EXPECT_EQ(tree(start.path()), std::vector<std::string>{"SVHave.txt"}) << int(fault);
    const std::string err = console.err();
    // The reason after the colon depends on the fault, so the comparison stops at the prefix.
    EXPECT_TRUE(err.starts_with("Cannot write " + (start.path() / "SVHave.txt").string() + ": ")) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
  // Without a fault the new version takes the old one's place.
  TempDir start;
  RunContext ctx;
  CapturedConsole console(ctx);
  setDirs(ctx, start.path(), start.path());
  writeText(start.path() / "SVHave.txt", "earlier run\n");
  auto f = ReplacementFile::create(ctx, "SVHave", FileKind::Text);
  ASSERT_NE(f, nullptr);
  platform::writeText(f->file(), "this run\n");
  EXPECT_TRUE(f->commit());
  EXPECT_EQ(readText(start.path() / "SVHave.txt"), nativeLines("this run\n"));
  EXPECT_EQ(tree(start.path()), std::vector<std::string>{"SVHave.txt"});
  EXPECT_EQ(console.err(), "");
}

TEST(WorkBuffer, GrowsOnlyWhenNeededAndReportsMissingStorage) {
  RunContext ctx;
  CapturedConsole console(ctx);
  ASSERT_TRUE(reserveWorkBuffer(ctx.work, ctx.console));
  // 4194320 is 4 MiB (4194304) plus 16 bytes.
  EXPECT_EQ(ctx.work.capacity, 4194320u);
  const std::uint8_t* before = ctx.work.data.get();
  ensureWorkBuffer(ctx.work, 65536, ctx.console);
  EXPECT_EQ(ctx.work.data.get(), before);

  // With a limit of 8 MiB, the request for 16 MiB below must fail, and the old buffer is given up
  // with it.
  ctx.work.allocationLimit = 8u << 20;
  ensureWorkBuffer(ctx.work, 16u << 20, ctx.console);
  EXPECT_EQ(ctx.work.data, nullptr);
  EXPECT_EQ(console.out(), "Oops. No memory! Trying to shutdown\n");
  // Storage it did not get is no capacity: the next smaller image gets a
  // buffer again instead of none.
  EXPECT_EQ(ctx.work.capacity, 0u);
  ensureWorkBuffer(ctx.work, 65536, ctx.console);
  EXPECT_NE(ctx.work.data, nullptr);
  EXPECT_EQ(ctx.work.capacity, 65536u);

  // Growing while keeping the bytes already there.
  RunContext other;
  // With a capacity of zero, even four bytes need an allocation. The last argument of
  // growWorkBuffer is the number of leading bytes to carry over: none the first time, four the
  // second.
  other.work.capacity = 0;
  ASSERT_TRUE(growWorkBuffer(other.work, 4, 0));
  std::memcpy(other.work.data.get(), "abcd", 4);
  ASSERT_TRUE(growWorkBuffer(other.work, 200000, 4));
  EXPECT_EQ(std::memcmp(other.work.data.get(), "abcd", 4), 0);
  EXPECT_EQ(other.work.capacity, 200000u);
}

}  // namespace
