// SPDX-License-Identifier: MIT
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
// normally. With privateTmp (POSIX only), the program runs in a mount
// namespace of its own in which that directory is /tmp; program and cwd are
// then paths as seen there.
int runProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::filesystem::path& cwd, const std::filesystem::path& outFile,
               const std::filesystem::path& errFile, const std::filesystem::path& privateTmp = {});

// Whether runProcess can give a program a private /tmp here: a mount
// namespace, as root or inside a user namespace of its own.
bool privateTmpAvailable();

}  // namespace e2e
