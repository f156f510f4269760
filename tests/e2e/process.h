// Starts a program and waits for it: the one piece of the end-to-end
// harness that differs between POSIX (fork and exec) and Windows
// (CreateProcessW).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

// Runs program with the given arguments (UTF-8) in directory cwd, standard
// input empty, standard output and error into the two files. Returns the
// exit status, -1 when the program could not be started or did not end
// normally.
int runProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::filesystem::path& cwd, const std::filesystem::path& outFile,
               const std::filesystem::path& errFile);

}  // namespace e2e
