// The one place that touches the operating system. Everything outside
// src/platform reaches files, directories and the process through these
// calls; a Win32 implementation can sit beside the POSIX one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {

// Separator used wherever a path is formed or printed.
#ifdef _WIN32
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

// Directory that output files fall back to when the start directory
// cannot take them (ends with the separator).
std::string fallbackDirectory();

std::string currentDirectory();
bool setCurrentDirectory(const std::string& path);

// Directory of the running executable, links resolved, ending with the
// separator.
std::string programDirectory();

// Fixed collection directory of the collect word, ending with the
// separator. Never created by the program.
std::string collectionDirectory();

enum class MoveResult { Done, Taken, Denied, Failed };

// Moves or renames a file without ever replacing an existing one. A move
// onto the file's own name is Done and changes nothing. Across file
// systems the bytes are copied first and the source removed last.
MoveResult moveNoReplace(const std::string& from, const std::string& to);

enum class MakeDirResult { Created, Exists, Denied, Failed };
MakeDirResult makeDirectory(const std::string& path);

struct DirEntry {
  std::string name;
  std::uint32_t length = 0;  // 0xFFFFFFFF for files of 4 GiB or more
  bool isDirectory = false;
  bool isHidden = false;  // name begins with '.'
  bool isDot = false;     // "." or ".."
};

// A snapshot of a directory's entries, read once: regular files (links to
// regular files as their targets) and directories, never links to
// directories, sorted by name with ASCII letters folded to upper case and
// ties broken by the unfolded bytes. Empty when the directory cannot be
// read.
std::vector<DirEntry> listDirectory(const std::string& path);

// Length of a regular file (following links); 0 when there is no such file
// or it is a directory.
std::uint32_t fileLength(const std::string& path);

// fopen with a stdio mode; with noFollow a symbolic link as the last
// component is refused (the open fails).
std::FILE* openFile(const std::string& path, const char* mode, bool noFollow = false);

}  // namespace platform
