// SPDX-License-Identifier: MIT
// Runs the built binary as a user would: copied into its own program
// directory, started in a fresh start directory, with no standard input.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace e2e {

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;
};

// Where the program's fallback directory for output files is. Every run
// has a home directory of its own (HOME), so the collection directory and
// the default fallback lie in the sandbox too.
enum class Tmp {
  // The sandbox's own directory fallback() (named by NOLTSV_FALLBACK):
  // nothing of another run is ever there.
  Own,
  // The program's default fallback, in the run's own home
  // (home()/.local/state/noltsv/), with a private /tmp as below to show
  // that nothing there counts (POSIX only).
  Default,
  // A shared /tmp, as a user may name it with NOLTSV_FALLBACK: the
  // sandbox's root, which a mount namespace of the run's own shows the
  // program as /tmp (POSIX only; see privateTmpAvailable() in process.h).
  // The program then sees its start and program directories as /tmp/start
  // and /tmp/prog; nothing it puts in /tmp reaches the real one, and no
  // other run can meet it there.
  Private,
};

class Sandbox {
 public:
  explicit Sandbox(Tmp tmp = Tmp::Own);
  const std::filesystem::path& start() const { return start_; }
  const std::filesystem::path& program() const { return program_; }
  // With Tmp::Own: the run's fallback directory.
  std::filesystem::path fallback() const { return root_.path() / "fallback"; }
  // The run's HOME (with Tmp::Private and Tmp::Default, /tmp/home as the
  // program sees it).
  std::filesystem::path home() const { return root_.path() / "home"; }
  // With Tmp::Private and Tmp::Default: the directory the program sees as
  // /tmp.
  const std::filesystem::path& tmp() const { return root_.path(); }
  // Start and program directories as the binary sees them, the program
  // directory with its trailing separator.
  std::string startDirText() const;
  std::string programDirText() const;
  RunResult run(const std::vector<std::string>& words, const std::filesystem::path& cwd = {}) const;
  // With Tmp::Private and Tmp::Default: what the program left in its /tmp
  // besides the
  // sandbox's own directories and files (the home's own tree apart), as
  // tree() gives it.
  std::vector<std::string> tmpTree() const;

 private:
  // A path of the sandbox as the binary sees it.
  std::filesystem::path seen(const std::filesystem::path& p) const;

  Tmp tmp_;
  testing_support::TempDir root_;
  std::filesystem::path start_;
  std::filesystem::path program_;
};

// The two banner lines.
std::string banner();
// The statistics line of the built-in table.
std::string statsLine();
// Sorted relative paths of every file and directory under dir, with '/'
// between levels on every platform ("d/" for directories).
std::vector<std::string> tree(const std::filesystem::path& dir);

// Peak resident memory, in KiB, of the largest child run so far; empty
// where it cannot be told (Windows, or a sanitizer build, whose own memory
// would count).
std::optional<long> peakChildMemoryKiB();

}  // namespace e2e
