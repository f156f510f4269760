// SPDX-License-Identifier: MIT
#include "platform/file.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace nolt::platform {

// The first vsnprintf only measures and uses up args, so the second needs its own copy. A format
// error gives a negative length and ends as an empty string.
std::string formatTextList(const char* format, std::va_list args) {
  std::va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

// A read may deliver less than asked, so only a zero ends the loop early; a total below size means
// that a read delivered nothing.
std::size_t readFully(File& file, void* into, std::size_t size) {
  auto* at = static_cast<char*>(into);
  std::size_t total = 0;
  while (total < size) {
    const std::size_t got = file.read(at + total, size - total);
    if (got == 0) break;
    total += got;
  }
  return total;
}

bool writeText(File& file, std::string_view text) { return file.write(text.data(), text.size()); }

bool printTo(File& file, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const std::string text = formatTextList(format, args);
  va_end(args);
  return writeText(file, text);
}

std::string formatText(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::string text = formatTextList(format, args);
  va_end(args);
  return text;
}

// A piece keeps its line end, and a line longer than limit comes in parts: with limit 4, abcdef
// and its newline give abcd, then ef with the newline.
bool LineReader::next(std::string& piece, std::size_t limit) {
  piece.clear();
  while (piece.size() < limit) {
    if (begin_ == end_) {
      begin_ = 0;
      end_ = file_.read(buffer_, sizeof buffer_);
      if (end_ == 0) break;
    }
    // Capping at both bounds keeps the search within the bytes read; whatever follows the line end
    // waits for the next call.
    const std::size_t take = std::min(end_ - begin_, limit - piece.size());
    const void* lineEnd = std::memchr(buffer_ + begin_, '\n', take);
    const std::size_t n = lineEnd ? static_cast<std::size_t>(static_cast<const char*>(lineEnd) - (buffer_ + begin_)) + 1 : take;
    piece.append(buffer_ + begin_, n);
    begin_ += n;
    if (lineEnd) break;
  }
  return !piece.empty();
}

}  // namespace nolt::platform
