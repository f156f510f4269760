// SPDX-License-Identifier: MIT
// An open file, as the platform hands it out. Readers and writers above the
// platform see only this interface, so tests can put a file in memory or one
// that fails on a chosen call in its place.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nolt::platform {

enum class OpenMode {
  Read,       // an existing file, from its start
  Write,      // created, or emptied when it exists
  Append,     // created, or written at its end
  CreateNew,  // created; fails when the name exists, never replacing it
};

// Text files get the platform's line ends when written (CRLF on Windows);
// readers accept either kind of line end on every platform.
enum class FileKind { Binary, Text };

class File {
 public:
  virtual ~File() = default;

  // Reads up to size bytes; fewer only at the end of the file or on a read
  // error (error() then tells which).
  virtual std::size_t read(void* into, std::size_t size) = 0;
  // Writes every byte or reports false.
  virtual bool write(const void* data, std::size_t size) = 0;
  // Moves to an offset from the start; past the end is allowed, as for any
  // file, and reads there find nothing.
  virtual bool seek(std::uint64_t offset) = 0;
  virtual std::uint64_t position() const = 0;
  // The file's length now (for a regular file opened for reading, its
  // length when it was opened); nothing when it cannot be told.
  virtual std::optional<std::uint64_t> size() = 0;
  // Makes everything written so far durable.
  virtual bool sync() = 0;
  // Closes the file; false when something written may not have reached it.
  // The destructor closes a file that is still open, unchecked.
  virtual bool close() = 0;
  // The system's error number of the last failed call, 0 when none failed.
  virtual int error() const = 0;
};

// Reads until size bytes are in or the file ends; the count read.
std::size_t readFully(File& file, void* into, std::size_t size);

bool writeText(File& file, std::string_view text);

// printf into the file.
[[gnu::format(printf, 2, 3)]] bool printTo(File& file, const char* format, ...);

// printf into a string of whatever length it needs.
[[gnu::format(printf, 1, 2)]] std::string formatText(const char* format, ...);
[[gnu::format(printf, 1, 0)]] std::string formatTextList(const char* format, std::va_list args);

// Reads a file in pieces as the C library's line read does: a piece ends
// after a line end or when it holds limit bytes, whichever comes first.
class LineReader {
 public:
  explicit LineReader(File& file) : file_(file) {}
  // The next piece, line end included; false at the end of the file.
  bool next(std::string& piece, std::size_t limit);

 private:
  File& file_;
  char buffer_[4096];
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace nolt::platform
