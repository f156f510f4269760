#include "e2e/harness.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "version.h"

namespace e2e {

namespace fs = std::filesystem;

Sandbox::Sandbox() : start_(root_.path() / "start"), program_(root_.path() / "prog") {
  fs::create_directory(start_);
  fs::create_directory(program_);
  fs::copy_file(NOLTSV_BINARY, program_ / "noltsv");
}

RunResult Sandbox::run(const std::vector<std::string>& words, const fs::path& cwd) const {
  const fs::path outPath = root_.path() / ".stdout";
  const fs::path errPath = root_.path() / ".stderr";
  const std::string exe = (program_ / "noltsv").string();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (const auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  const std::string dir = cwd.empty() ? start_.string() : cwd.string();

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  RunResult r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = testing_support::readText(outPath);
  r.err = testing_support::readText(errPath);
  return r;
}

std::string banner() {
  return "NoltSV: Supervision ROM organiser, free software by its makers V " + std::string(kProgramVersion) + "\n"
         "*Use at your own risk: keep a backup of your collection*\n";
}

std::string statsLine() { return "\nStats: 32 entries, 0 redumps, 0 hacks/trainers, 0 bad/overdumps\n"; }

std::vector<std::string> tree(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    std::string rel = fs::relative(e.path(), dir).string();
    if (e.is_directory()) rel += "/";
    names.push_back(rel);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace e2e
