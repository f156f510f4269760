// SPDX-License-Identifier: MIT
// The one place that touches the operating system. Everything outside
// src/platform reaches files and directories through a FileSystem and the
// process through these calls; platform_posix.cpp and platform_win32.cpp
// implement them side by side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/file_system.h"

namespace nolt::platform {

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

// The directory that output files fall back to when the start directory
// cannot take them, ending with the separator: on POSIX the user's own
// ($XDG_STATE_HOME/noltsv/, else ~/.local/state/noltsv/; empty without a
// home), made when a file is first written there; on Windows C:\.
std::string fallbackDirectory();

// The process's current directory, which the program only reads: the
// start directory of a run.
std::string currentDirectory();

// True for a path that does not lean on the current directory: on POSIX one
// that begins with '/', on Windows one with a drive (C:\...) or a leading
// separator.
bool isAbsolutePath(const std::string& path);

// The form of a path under which two paths compare equal when the file
// system takes them for the same name: the path itself on POSIX; on
// Windows, whose names ignore letter case, in upper case and with '/' as
// '\\'.
std::string nameKey(const std::string& path);

// Directory of the running executable, links resolved, ending with the
// separator.
std::string programDirectory();

// The running process's number, to tell its temporary files apart.
unsigned long processId();

// Whether a process of that number may still be running: false only when
// the system says there is none.
bool processRunning(unsigned long pid);

// The system's text for an error number from File::error().
std::string errorText(int error);

// Closes a descriptor from FileSystem::openDescriptor that nothing took over.
void closeDescriptor(int descriptor);

// The value of an environment variable, empty when it is not set.
std::string environmentVariable(const char* name);

// The user's home directory: $HOME, else the one the password database
// gives; empty when neither says.
std::string userHomeDirectory();

// Makes a directory and any missing parents, each new one private to the
// user. 0 when the directory exists afterwards and the user may create
// files in it; otherwise the system's error number.
int makePrivateDirectories(const std::string& path);

// A shared library opened where it is first needed, so that runs which
// never need it do not pay for loading it. Found only where the system
// keeps libraries, never in the working directory. Null when it cannot be
// opened; it stays open for the rest of the process.
void* openSharedLibrary(const char* name);

// An entry point of a library from openSharedLibrary; null when it has none.
void* sharedLibrarySymbol(void* library, const char* name);

// A stream that takes what is written and keeps nothing; null when none
// can be opened. The caller closes it.
std::FILE* openDiscardingStream();

// Collection directory of the collect word, ending with the separator:
// temp in the user's home on POSIX ($HOME, else the password database's),
// h:\temp\ on Windows. Never created by the program.
std::string collectionDirectory();

// While one lives, the process may take at most `bytes` more memory than it
// held when the budget was made: an allocation beyond that fails, as it
// would on a machine without the memory. It guards the decoders of outside
// libraries, which allocate whatever hostile data ask for and report a
// failed allocation as an error. POSIX lowers the process's data limit for
// the while; Windows counts what the program's own allocator hands out.
// Budgets do not nest. Sanitizer builds, whose allocators cannot take a
// limit, go without.
class MemoryBudget {
 public:
  explicit MemoryBudget(std::size_t bytes);
  ~MemoryBudget();
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  // What is left of the budget now (all of it where budgets take no effect).
  std::size_t left() const;

 private:
  std::size_t bytes_;
  bool active_ = false;
  std::uint64_t limit_ = 0;    // POSIX: the data limit set
  std::uint64_t restore_ = 0;  // POSIX: the soft limit to put back
};

}  // namespace nolt::platform
