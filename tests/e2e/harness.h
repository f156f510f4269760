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

class Sandbox {
 public:
  Sandbox();
  const std::filesystem::path& start() const { return start_; }
  const std::filesystem::path& program() const { return program_; }
  // Program directory as the binary sees it, with its trailing separator.
  std::string programDirText() const;
  RunResult run(const std::vector<std::string>& words, const std::filesystem::path& cwd = {}) const;

 private:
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
