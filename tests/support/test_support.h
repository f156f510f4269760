// SPDX-License-Identifier: MIT
// Helpers shared by the tests: temporary directories, captured console
// streams, file contents, and images with a chosen CRC-32.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/output_files.h"
#include "base/services.h"

namespace testing_support {

namespace platform = nolt::platform;

using Bytes = std::vector<std::uint8_t>;

// Expectations are written as on POSIX and turned into this platform's
// form here, in one place: nativePaths makes each '/' the platform's
// separator, nativeLines makes each LF the line end of text files and of
// the program's console output (CR LF on Windows), native does both.
std::string nativePaths(std::string text);
std::string nativeLines(std::string text);
std::string native(std::string text);

// Paths and UTF-8 names: a std::filesystem::path holds UTF-16 on Windows,
// and only these conversions keep names outside ASCII intact there.
std::filesystem::path u8path(const std::string& utf8Text);
std::string utf8(const std::filesystem::path& p);

// A fresh directory under the system temporary directory, removed with its
// contents when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return utf8(path_); }

 private:
  std::filesystem::path path_;
};

// Changes the current directory for the lifetime of the object.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::filesystem::path& dir);
  ~ScopedCwd();

 private:
  std::filesystem::path old_;
};

// Sets (or, with nothing, unsets) an environment variable for the
// lifetime of the object; child processes inherit it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void set(const std::optional<std::string>& value);
  const char* name_;
  std::optional<std::string> old_;
};

// Points a console's stdout and stderr at temporary files (stdin at an
// empty one) and reads back what was written.
class CapturedConsole {
 public:
  explicit CapturedConsole(nolt::base::Console& console);
  ~CapturedConsole();
  std::string out();
  std::string err();

 private:
  std::FILE* out_;
  std::FILE* err_;
  std::FILE* in_;
};

// Places set up as a run's starting in startDir with its program (its
// home) in programDir, output files falling back to fallbackDir and the
// collect word moving into collectionDir (all absolute; the directories
// get the separator at their ends). Without a fallback directory a file
// the start directory cannot take is not written anywhere; without a
// collection directory every collect move fails.
void setDirs(nolt::base::OutputPlaces& places, const std::filesystem::path& startDir,
             const std::filesystem::path& programDir, const std::filesystem::path& fallbackDir = {},
             const std::filesystem::path& collectionDir = {});

// The services and output places of a run starting in startDir with its
// program in programDir, its console captured. Its fallback directory and
// its collection directory are its own (fallback() and collection(),
// both made empty).
struct TestRun {
  TestRun() = default;
  TestRun(const std::filesystem::path& startDir, const std::filesystem::path& programDir);
  std::filesystem::path fallback() const { return elsewhere.path() / "fallback"; }
  std::filesystem::path collection() const { return elsewhere.path() / "collection"; }

  TempDir elsewhere;
  nolt::base::Services services;
  nolt::base::OutputPlaces places;
  CapturedConsole console{services.console};
};

// Hides a file or directory whose name begins with a dot: the dot hides it
// on POSIX, the hidden attribute on Windows.
void hideDotName(const std::filesystem::path& p);

std::string readText(const std::filesystem::path& p);
Bytes readBytes(const std::filesystem::path& p);
void writeBytes(const std::filesystem::path& p, const Bytes& data);
void writeText(const std::filesystem::path& p, const std::string& text);

// Deterministic filler bytes of the given length.
Bytes patternBytes(std::size_t length, std::uint32_t seed = 1);

// Replaces the last 4 bytes of data so that its CRC-32 becomes target
// (data must hold at least 4 bytes).
void forceCrc(Bytes& data, std::uint32_t target);

// An image of the given length whose CRC-32 is target.
Bytes imageWithCrc(std::uint32_t target, std::size_t length = 32768, std::uint32_t seed = 1);

// CRC-32 as zlib computes it.
std::uint32_t zlibCrc(const Bytes& data);

}  // namespace testing_support
