// SPDX-License-Identifier: MIT
#include "e2e/harness.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <algorithm>

#include "e2e/process.h"
#include "platform/platform.h"
#include "version.h"

using namespace nolt;
using nolt::base::kProgramVersion;


namespace e2e {

namespace fs = std::filesystem;

namespace {
// "noltsv", or "noltsv.exe" on Windows.
fs::path binaryName() { return fs::path(NOLTSV_BINARY).filename(); }
}  // namespace

// The member order in the class matters here: root_ is declared before start_ and program_, so its
// directory exists when their paths are built from it.
Sandbox::Sandbox(Tmp tmp) : tmp_(tmp), start_(root_.path() / "start"), program_(root_.path() / "prog") {
  fs::create_directory(start_);
  fs::create_directory(program_);
  fs::create_directory(home());
  // Made for Tmp::Own alone; in the other modes tmpTree() would report it as something the program
  // left.
  if (tmp_ == Tmp::Own) fs::create_directory(fallback());
  fs::copy_file(NOLTSV_BINARY, program_ / binaryName());
}

// Swaps the sandbox root for /tmp unless the mode is Tmp::Own: root/prog/noltsv becomes
// /tmp/prog/noltsv. The path must lie under the root.
fs::path Sandbox::seen(const fs::path& p) const {
  return tmp_ != Tmp::Own ? fs::path("/tmp") / fs::relative(p, root_.path()) : p;
}

std::string Sandbox::startDirText() const { return testing_support::utf8(seen(start_)); }

std::string Sandbox::programDirText() const { return testing_support::utf8(seen(program_)) + platform::kSeparator; }

RunResult Sandbox::run(const std::vector<std::string>& words, const fs::path& cwd) const {
  // Both captures lie beside the start directory, so tree(start()) doesn't list them.
  const fs::path outPath = root_.path() / "stdout.txt";
  const fs::path errPath = root_.path() / "stderr.txt";
  RunResult r;
  // Stays empty with Tmp::Default, which names no directory and leaves the program to its own
  // default.
  std::optional<std::string> fallbackDir;
  if (tmp_ == Tmp::Own) fallbackDir = testing_support::utf8(fallback());
  if (tmp_ == Tmp::Private) fallbackDir = "/tmp";
  const testing_support::ScopedEnv fallbackEnv("NOLTSV_FALLBACK", fallbackDir);
  const testing_support::ScopedEnv homeEnv("HOME", testing_support::utf8(seen(home())));
  // A value inherited from the tester's environment could move the default fallback out of the
  // sandbox's home.
  const testing_support::ScopedEnv stateEnv("XDG_STATE_HOME", std::nullopt);
  r.status = runProcess(seen(program_ / binaryName()), words, seen(cwd.empty() ? start_ : cwd), outPath, errPath,
                        tmp_ != Tmp::Own ? root_.path() : fs::path());
  r.out = testing_support::readText(outPath);
  r.err = testing_support::readText(errPath);
  return r;
}

std::vector<std::string> Sandbox::tmpTree() const {
  std::vector<std::string> left;
  // Directories end in "/" here, so "start/" matches the directory itself and all below it, while
  // a plain file named "start" would be reported.
  for (const std::string& entry : tree(root_.path())) {
    const bool own = entry == "stdout.txt" || entry == "stderr.txt" || entry.starts_with("start/") ||
                     entry.starts_with("prog/") || entry.starts_with("home/");
    if (!own) left.push_back(entry);
  }
  return left;
}

std::string banner() {
  return "NoltSV: Supervision ROM organiser, free software by its makers V " + std::string(kProgramVersion) + "\n"
         "*Use at your own risk: keep a backup of your collection*\n";
}

// The 32 entries also appear in missHeader() and haveHeader(); a changed table needs all three
// updated.
std::string statsLine() { return "\nStats: 32 entries, 0 redumps, 0 hacks/trainers, 0 bad/overdumps\n"; }

std::vector<std::string> tree(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::u8string generic = fs::relative(e.path(), dir).generic_u8string();
    std::string rel(generic.begin(), generic.end());
    if (e.is_directory()) rel += "/";
    names.push_back(rel);
  }
  // Directory iteration has no set order, so sorting makes the lists comparable.
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<long> peakChildMemoryKiB() {
#if defined(__SANITIZE_ADDRESS__) || defined(_WIN32)
  return std::nullopt;
#else
  rusage usage{};
  // Covers children already waited for and never falls, so an earlier, larger run still counts in
  // later tests of the same process.
  if (getrusage(RUSAGE_CHILDREN, &usage) != 0) return std::nullopt;
  return usage.ru_maxrss;
#endif
}

}  // namespace e2e
