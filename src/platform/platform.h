// The one place that touches the operating system. Everything outside
// src/platform reaches files and directories through a FileSystem and the
// process through these calls; platform_posix.cpp and platform_win32.cpp
// implement them side by side.
#pragma once

#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/file_system.h"

namespace platform {

// Separator used wherever a path is formed or printed.
#ifdef _WIN32
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

// Prepares the process and returns its command words in UTF-8, the
// program's own name first. On Windows the console then shows UTF-8 and
// the words come from the wide command line, so names outside the ANSI
// code page arrive intact.
std::vector<std::string> startProcess(int argc, char** argv);

// Directory that output files fall back to when the start directory
// cannot take them (ends with the separator).
std::string fallbackDirectory();

std::string currentDirectory();
bool setCurrentDirectory(const std::string& path);

// Directory of the running executable, links resolved, ending with the
// separator.
std::string programDirectory();

// Closes a descriptor from FileSystem::openDescriptor that nothing took over.
void closeDescriptor(int descriptor);

// Fixed collection directory of the collect word, ending with the
// separator. Never created by the program.
std::string collectionDirectory();

}  // namespace platform
