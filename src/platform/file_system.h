// SPDX-License-Identifier: MIT
// The narrow interface to files and directories. The run reaches the file
// system only through a FileSystem, so tests can replace it, for instance by
// one that fails a chosen write, move or directory creation. Every call
// takes whole paths, as the run forms them from the start directory and the
// names it meets; the program never changes the current directory.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file.h"

namespace nolt::platform {

enum class MoveResult { Done, Taken, Denied, Failed };
// What a path names, links followed: nothing that can be told (missing, or
// out of reach), a regular file, a directory, or something else (a device,
// a FIFO, a socket).
enum class PathKind { Missing, Regular, Directory, Other };
enum class MakeDirResult { Created, Exists, Denied, Failed };

struct DirEntry {
  std::string name;
  std::uint32_t length = 0;  // 0xFFFFFFFF for files of 4 GiB or more
  bool isDirectory = false;
  bool isHidden = false;
  bool isDot = false;  // "." or ".."
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens a file; nothing when it cannot be opened. A directory never opens
  // as a file. With shared the file lies in a directory other users share:
  // a symbolic link as the last component is refused, and on POSIX only a
  // regular file of the user's own opens, for writing only when it has no
  // other name, so that nothing planted there leads to a file elsewhere.
  virtual std::unique_ptr<File> open(const std::string& path, OpenMode mode, FileKind kind = FileKind::Binary,
                                     bool shared = false) = 0;

  // A read-only descriptor of the C library, for zlib's gzdopen, which takes
  // it over; -1 when the file cannot be opened.
  virtual int openDescriptor(const std::string& path) = 0;

  // A snapshot of a directory's entries, read once: regular files (links to
  // regular files as their targets) and directories, never links to
  // directories, sorted by name with ASCII letters folded to upper case and
  // ties broken by the unfolded bytes. Empty when the directory cannot be
  // read.
  virtual std::vector<DirEntry> listDirectory(const std::string& path) = 0;

  // Length of a regular file (following links); 0 when there is no such
  // file or it is a directory.
  virtual std::uint32_t fileLength(const std::string& path) = 0;

  // True when path names a directory, or a link to one: a file cannot be
  // put there.
  virtual bool isDirectory(const std::string& path) = 0;

  // What path names, told without opening it (the open of a FIFO waits
  // for a writer).
  virtual PathKind pathKind(const std::string& path) = 0;

  // True when anything holds the name: a file, a directory or a link, a
  // dangling one too. A move or a new file there is refused.
  virtual bool exists(const std::string& path) = 0;

  // The text of a symbolic link, which a move takes along unchanged; nothing
  // when path is no symbolic link (on Windows, never: a link to a file
  // counts as that file).
  virtual std::optional<std::string> readLink(const std::string& path) = 0;

  // Moves or renames a file without ever replacing an existing one. A move
  // onto the file's own name is Done and changes nothing. Across file
  // systems the bytes are copied first and the source removed last.
  virtual MoveResult moveNoReplace(const std::string& from, const std::string& to) = 0;

  virtual MakeDirResult makeDirectory(const std::string& path) = 0;

  // Puts a file of the program's own in place of another of its own, in one
  // step, and makes the change durable; never used on a user's file. 0, or
  // the system's error number.
  virtual int replaceFile(const std::string& from, const std::string& to) = 0;

  virtual bool removeFile(const std::string& path) = 0;

  // Removes a directory that is empty; false when it is not, or cannot be
  // removed.
  virtual bool removeDirectory(const std::string& path) = 0;

  // Whether replaceFile may put a file of the program's at path in a
  // directory other users share: on POSIX only when nothing holds the name
  // or a regular file of the user's own does (never a link); Windows takes
  // any name, as it always has.
  virtual bool mayReplaceShared(const std::string& path) = 0;
};

// The operating system's own file system.
FileSystem& systemFileSystem();

}  // namespace nolt::platform
