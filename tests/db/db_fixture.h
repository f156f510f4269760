// A run context whose start and program directories are fresh temporary
// directories, with its console captured.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>

#include "app/run_context.h"
#include "support/test_support.h"

namespace db_testing {

struct DbRun {
  testing_support::TempDir root;
  std::filesystem::path start = root.path() / "start";
  std::filesystem::path program = root.path() / "prog";
  RunContext ctx;
  testing_support::CapturedConsole console{ctx};

  DbRun() {
    std::filesystem::create_directories(start);
    std::filesystem::create_directories(program);
    testing_support::setDirs(ctx, start, program);
    resetEntryState(ctx.db);
  }
  std::filesystem::path dbFile() const { return program / "NoltSV.db"; }
  std::filesystem::path text(const std::string& name) const { return start / (name + ".txt"); }
};

// The display names of the given entries, one per line.
inline std::string nameLines(std::initializer_list<int> entries) {
  std::string text;
  for (int i : entries) text += std::string(displayName(i)) + "\n";
  return text;
}

}  // namespace db_testing
