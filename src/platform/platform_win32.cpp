// SPDX-License-Identifier: MIT
// Windows implementation of the platform layer. Names are UTF-8 inside the
// program and UTF-16 at every Win32 call, so names outside the ANSI code
// page work; paths whose full form is long use the "\\?\" form.
#include "platform/platform.h"

#include "platform/entry_order.h"
#include "platform/platform_win32_detail.h"
#include "platform/utf8.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <malloc.h>
#include <shellapi.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

// The program's allocator, wrapped at link time (--wrap, see
// src/CMakeLists.txt) so that a MemoryBudget can refuse what a library's
// decoder asks for beyond it. Outside a budget every call goes straight
// through. The budget is the process's, as the allocator is; the program
// runs on one thread.
namespace {

struct AllocatorBudget {
  bool active;
  std::size_t left;
};
AllocatorBudget allocatorBudget{false, 0};

}  // namespace

extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* block, std::size_t size);
void __real_free(void* block);

void* __wrap_malloc(std::size_t size) {
  AllocatorBudget& b = allocatorBudget;
  if (!b.active) return __real_malloc(size);
  if (size > b.left) return nullptr;
  void* block = __real_malloc(size);
  if (block) b.left -= std::min(b.left, _msize(block));
  return block;
}

void* __wrap_calloc(std::size_t count, std::size_t size) {
  AllocatorBudget& b = allocatorBudget;
  if (!b.active) return __real_calloc(count, size);
  if (size != 0 && count > b.left / size) return nullptr;
  void* block = __real_calloc(count, size);
  if (block) b.left -= std::min(b.left, _msize(block));
  return block;
}

void* __wrap_realloc(void* block, std::size_t size) {
  AllocatorBudget& b = allocatorBudget;
  if (!b.active) return __real_realloc(block, size);
  const std::size_t before = block ? _msize(block) : 0;
  if (size > before && size - before > b.left) return nullptr;
  void* grown = __real_realloc(block, size);
  if (grown) {
    b.left += before;
    b.left -= std::min(b.left, _msize(grown));
  } else if (size == 0) {
    b.left += before;  // freed
  }
  return grown;
}

void __wrap_free(void* block) {
  AllocatorBudget& b = allocatorBudget;
  if (b.active && block) b.left += _msize(block);
  __real_free(block);
}
}

namespace nolt::platform {

MemoryBudget::MemoryBudget(std::size_t bytes) : bytes_(bytes) {
  if (allocatorBudget.active) return;  // budgets do not nest
  allocatorBudget = {true, bytes};
  active_ = true;
}

std::size_t MemoryBudget::left() const { return active_ ? allocatorBudget.left : bytes_; }

MemoryBudget::~MemoryBudget() {
  if (active_) allocatorBudget = {false, 0};
}

namespace detail {

namespace {

void appendUtf16(std::wstring& out, std::uint32_t c) {
  if (c < 0x10000) {
    out += static_cast<wchar_t>(c);
  } else {
    c -= 0x10000;
    out += static_cast<wchar_t>(0xD800 | (c >> 10));
    out += static_cast<wchar_t>(0xDC00 | (c & 0x3FF));
  }
}

// Strict UTF-8 (lone surrogates allowed, as narrow() writes them); false
// on anything else.
bool decodeUtf8(const std::string& text, std::wstring& out) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char b = s[i];
    std::uint32_t c;
    std::size_t extra;
    std::uint32_t least;
    if (b < 0x80) {
      out += static_cast<wchar_t>(b);
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      c = b & 0x1Fu, extra = 1, least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      c = b & 0x0Fu, extra = 2, least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      c = b & 0x07u, extra = 3, least = 0x10000;
    } else {
      return false;
    }
    if (n - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      c = (c << 6) | (s[i + k] & 0x3Fu);
    }
    if (c < least || c > 0x10FFFF) return false;
    appendUtf16(out, c);
    i += extra + 1;
  }
  return true;
}

std::wstring fullPathOf(const std::wstring& path) {
  if (path.empty()) return std::wstring();
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) return std::wstring();
    if (n < full.size()) {
      full.resize(n);
      return full;
    }
    full.resize(n);
  }
}

bool hasPrefix(const std::wstring& text, const wchar_t* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

std::wstring widen(const std::string& text) {
  std::wstring out;
  out.reserve(text.size());
  if (decodeUtf8(text, out)) return out;
  out.clear();
  const int n = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return out;
  out.resize(static_cast<std::size_t>(n));
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string narrow(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t c = static_cast<std::uint16_t>(text[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
      const std::uint32_t low = static_cast<std::uint16_t>(text[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    appendUtf8(out, c);
  }
  return out;
}

std::wstring systemPath(const std::string& path) {
  // The longest full path every plain-form call accepts: MAX_PATH less the
  // room CreateDirectoryW keeps for an 8.3 name.
  constexpr std::size_t kPlainLimit = MAX_PATH - 12;
  std::wstring wide = widen(path);
  if (wide.empty() || hasPrefix(wide, L"\\\\?\\") || hasPrefix(wide, L"\\\\.\\")) return wide;
  const std::wstring full = fullPathOf(wide);
  if (full.empty() || full.size() < kPlainLimit) return wide;
  if (hasPrefix(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace detail

using detail::narrow;
using detail::systemPath;
using detail::widen;

namespace {

constexpr std::uint32_t kLengthCap = 0xFFFFFFFFu;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::uint32_t saturatedLength(DWORD high, DWORD low) {
  if (high != 0) return kLengthCap;
  return static_cast<std::uint32_t>(low);
}

MoveResult mapMoveError(DWORD err) {
  switch (err) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return MoveResult::Taken;
    case ERROR_ACCESS_DENIED:
      return MoveResult::Denied;
    default:
      return MoveResult::Failed;
  }
}

class Handle {
 public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  ~Handle() {
    if (ok()) ::CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool ok() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE get() const { return h_; }
  HANDLE release() { return std::exchange(h_, INVALID_HANDLE_VALUE); }
  bool close() { return ::CloseHandle(release()) != 0; }

 private:
  HANDLE h_;
};

// The file a path names, following links; with openLink the link itself.
bool fileInformation(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info, bool openLink) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (openLink ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  const Handle h(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr));
  return h.ok() && ::GetFileInformationByHandle(h.get(), &info) != 0;
}

bool sameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

struct PathParts {
  std::wstring parent;
  std::wstring name;
};

PathParts splitFullPath(const std::wstring& full) {
  const std::size_t slash = full.find_last_of(L'\\');
  if (slash == std::wstring::npos) return {std::wstring(), full};
  // Keep the separator of a root ("C:\") so that it still names the root.
  const std::size_t keep = (slash == 0 || full[slash - 1] == L':') ? slash + 1 : slash;
  return {full.substr(0, keep), full.substr(slash + 1)};
}

enum class SameFile { No, SameEntry, OtherCase, OtherName };

// Whether both paths lead to one file, and if so how the names relate:
// the same entry (same directory, same name, letter case included), the
// same entry spelt in another letter case, or another name altogether (a
// hard link). Links are not followed at the last component.
SameFile compareFiles(const std::wstring& from, const std::wstring& to) {
  BY_HANDLE_FILE_INFORMATION fa{}, fb{};
  if (!fileInformation(from, fa, true) || !fileInformation(to, fb, true) || !sameFile(fa, fb)) return SameFile::No;
  const std::wstring fullFrom = detail::fullPathOf(from), fullTo = detail::fullPathOf(to);
  if (fullFrom.empty() || fullTo.empty()) return SameFile::OtherName;
  if (fullFrom == fullTo) return SameFile::SameEntry;
  const PathParts a = splitFullPath(fullFrom), b = splitFullPath(fullTo);
  BY_HANDLE_FILE_INFORMATION pa{}, pb{};
  if (!fileInformation(a.parent, pa, false) || !fileInformation(b.parent, pb, false) || !sameFile(pa, pb)) {
    return SameFile::OtherName;
  }
  if (a.name == b.name) return SameFile::SameEntry;
  const bool caseOnly = ::CompareStringOrdinal(a.name.data(), static_cast<int>(a.name.size()), b.name.data(),
                                               static_cast<int>(b.name.size()), TRUE) == CSTR_EQUAL;
  return caseOnly ? SameFile::OtherCase : SameFile::OtherName;
}

bool writeAll(HANDLE h, const char* data, std::size_t size) {
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(h, data, chunk, &written, nullptr)) return false;
    if (written == 0) {
      ::SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

// Reads until size bytes are in or the file ends; false on an error.
bool readSome(HANDLE h, char* into, std::size_t size, std::size_t& got) {
  got = 0;
  while (got < size) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - got, 1u << 30));
    DWORD n = 0;
    if (!::ReadFile(h, into + got, chunk, &n, nullptr)) {
      if (::GetLastError() == ERROR_HANDLE_EOF || ::GetLastError() == ERROR_BROKEN_PIPE) break;
      return false;
    }
    if (n == 0) break;
    got += n;
  }
  return true;
}

// A file over a Win32 handle, unbuffered for binary files like the POSIX
// one. Text files are in text mode as the C library has it on Windows:
// each LF written becomes CR LF, and CR LF reads as LF.
class WinFile final : public File {
 public:
  WinFile(HANDLE h, bool text, bool append) : h_(h), text_(text), append_(append) {}
  ~WinFile() override {
    if (h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
  }
  WinFile(const WinFile&) = delete;
  WinFile& operator=(const WinFile&) = delete;

  std::size_t read(void* into, std::size_t size) override {
    auto* out = static_cast<char*>(into);
    if (!text_) {
      std::size_t got = 0;
      if (!readSome(h_, out, size, got)) failed();
      position_ += got;
      return got;
    }
    std::size_t produced = 0;
    while (produced < size) {
      if (begin_ == end_ && !fill(0)) break;
      const char c = buffer_[begin_];
      if (c == '\r') {
        // A CR at the end of what is buffered needs the next byte to decide.
        if (begin_ + 1 == end_) {
          buffer_[0] = '\r';
          begin_ = 0;
          end_ = 1;
          fill(1);
        }
        if (begin_ + 1 < end_ && buffer_[begin_ + 1] == '\n') {
          out[produced++] = '\n';
          begin_ += 2;
          continue;
        }
      }
      out[produced++] = c;
      ++begin_;
    }
    return produced;
  }

  bool write(const void* data, std::size_t size) override {
    if (append_) {
      LARGE_INTEGER end{};
      if (!::SetFilePointerEx(h_, LARGE_INTEGER{}, &end, FILE_END)) return failed();
      position_ = static_cast<std::uint64_t>(end.QuadPart);
    }
    const char* bytes = static_cast<const char*>(data);
    std::string translated;
    if (text_) {
      translated.reserve(size + size / 16);
      for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] == '\n') translated += '\r';
        translated += bytes[i];
      }
      bytes = translated.data();
      size = translated.size();
    }
    if (!writeAll(h_, bytes, size)) return failed();
    position_ += size;
    return true;
  }

  bool seek(std::uint64_t offset) override {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max())) {
      ::SetLastError(ERROR_INVALID_PARAMETER);
      return failed();
    }
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (!::SetFilePointerEx(h_, to, nullptr, FILE_BEGIN)) return failed();
    position_ = offset;
    begin_ = end_ = 0;
    return true;
  }

  // The offset in the file of the next byte the caller will see.
  std::uint64_t position() const override { return position_ - (end_ - begin_); }

  std::optional<std::uint64_t> size() override {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(h_, &size)) {
      failed();
      return std::nullopt;
    }
    return static_cast<std::uint64_t>(size.QuadPart);
  }

  bool sync() override { return ::FlushFileBuffers(h_) != 0 || failed(); }

  bool close() override {
    if (h_ == INVALID_HANDLE_VALUE) return true;
    const HANDLE h = std::exchange(h_, INVALID_HANDLE_VALUE);
    return ::CloseHandle(h) != 0 || failed();
  }

  int error() const override { return error_; }

  void startAtEnd() {
    LARGE_INTEGER end{};
    if (::SetFilePointerEx(h_, LARGE_INTEGER{}, &end, FILE_END)) position_ = static_cast<std::uint64_t>(end.QuadPart);
  }

 private:
  bool failed() {
    error_ = static_cast<int>(::GetLastError());
    if (error_ == 0) error_ = ERROR_GEN_FAILURE;
    return false;
  }

  // Reads more raw bytes behind the first `keep` of the buffer.
  bool fill(std::size_t keep) {
    if (keep == 0) begin_ = end_ = 0;
    std::size_t got = 0;
    if (!readSome(h_, buffer_ + keep, sizeof buffer_ - keep, got)) failed();
    end_ = keep + got;
    position_ += got;
    return got > 0;
  }

  HANDLE h_;
  bool text_;
  bool append_;
  std::uint64_t position_ = 0;  // offset of the handle's file pointer
  int error_ = 0;
  char buffer_[4096];  // raw bytes read ahead by a text file
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

struct OpenHow {
  DWORD access;
  DWORD disposition;
};

OpenHow openHow(OpenMode mode) {
  switch (mode) {
    case OpenMode::Read:
      return {GENERIC_READ, OPEN_EXISTING};
    case OpenMode::Write:
      return {GENERIC_WRITE, CREATE_ALWAYS};
    case OpenMode::Append:
      return {GENERIC_WRITE, OPEN_ALWAYS};
    case OpenMode::CreateNew:
      return {GENERIC_WRITE, CREATE_NEW};
  }
  return {GENERIC_READ, OPEN_EXISTING};
}

bool isReparsePoint(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Opens anything but a directory, as the system has it on Windows.
HANDLE openNotDirectory(const std::string& path, OpenMode mode, bool noFollow) {
  const std::wstring wide = systemPath(path);
  // A link planted at the last component makes the open fail before
  // anything is created, truncated or read through it.
  if (noFollow && isReparsePoint(wide)) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  const OpenHow how = openHow(mode);
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | (noFollow ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  Handle h(::CreateFileW(wide.c_str(), how.access, kShareAll, nullptr, how.disposition, flags, nullptr));
  if (!h.ok()) return INVALID_HANDLE_VALUE;
  BY_HANDLE_FILE_INFORMATION info{};
  const DWORD refused = FILE_ATTRIBUTE_DIRECTORY | (noFollow ? FILE_ATTRIBUTE_REPARSE_POINT : 0);
  if (!::GetFileInformationByHandle(h.get(), &info) || (info.dwFileAttributes & refused) != 0) {
    // A file this open created is the program's own and goes with it.
    if (how.disposition == CREATE_NEW) {
      h.close();
      ::DeleteFileW(wide.c_str());
    }
    ::SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  return h.release();
}

std::vector<DirEntry> listEntries(const std::string& path) {
  std::vector<DirEntry> entries;
  std::string pattern = path;
  if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
  const std::string prefix = pattern;
  pattern += '*';
  WIN32_FIND_DATAW data{};
  const HANDLE find = ::FindFirstFileExW(systemPath(pattern).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                         nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) return entries;
  do {
    DirEntry e;
    e.name = narrow(data.cFileName);
    const DWORD attributes = data.dwFileAttributes;
    e.isHidden = (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    e.isDirectory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (e.name == "." || e.name == "..") {
      e.isDot = true;
      e.isDirectory = true;
    } else if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      // Junctions and directory links are never entered. A link to a file
      // counts as that file, with its length; a dangling one is no entry.
      if (e.isDirectory) continue;
      BY_HANDLE_FILE_INFORMATION target{};
      if (!fileInformation(systemPath(prefix + e.name), target, false)) continue;
      if (target.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      e.length = saturatedLength(target.nFileSizeHigh, target.nFileSizeLow);
    } else if (!e.isDirectory) {
      e.length = saturatedLength(data.nFileSizeHigh, data.nFileSizeLow);
    }
    entries.push_back(std::move(e));
  } while (::FindNextFileW(find, &data));
  const DWORD err = ::GetLastError();
  ::FindClose(find);
  if (err != ERROR_NO_MORE_FILES) entries.clear();  // a partial read is no snapshot
  sortEntries(entries);
  return entries;
}

// Copies times and the attributes a user set; the archive bit is set
// anyway on a new file.
constexpr DWORD kCopiedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

void removePartial(const std::wstring& path) {
  ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  ::DeleteFileW(path.c_str());
}

}  // namespace

namespace detail {

MoveResult moveByCopying(const std::string& from, const std::string& to) {
  const std::wstring source = systemPath(from), target = systemPath(to);
  // Backup semantics let a directory open too, to be refused below like
  // anything else that is not a file.
  Handle in(::CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!in.ok()) return mapMoveError(::GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(in.get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return MoveResult::Failed;
  }
  // CREATE_NEW: an existing name is never touched.
  Handle out(::CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!out.ok()) return mapMoveError(::GetLastError());

  DWORD err = 0;
  std::vector<char> chunk(1u << 20);
  for (;;) {
    std::size_t got = 0;
    if (!readSome(in.get(), chunk.data(), chunk.size(), got)) {
      err = ::GetLastError();
      break;
    }
    if (got == 0) break;
    if (!writeAll(out.get(), chunk.data(), got)) {
      err = ::GetLastError();
      break;
    }
  }
  in.close();
  if (err == 0 && (!::SetFileTime(out.get(), &info.ftCreationTime, &info.ftLastAccessTime, &info.ftLastWriteTime) ||
                   !::FlushFileBuffers(out.get()))) {
    err = ::GetLastError();
  }
  if (!out.close() && err == 0) err = ::GetLastError();
  if (err == 0 && (info.dwFileAttributes & kCopiedAttributes) != 0 &&
      !::SetFileAttributesW(target.c_str(), info.dwFileAttributes & kCopiedAttributes)) {
    err = ::GetLastError();
  }
  if (err == 0 && !::DeleteFileW(source.c_str())) err = ::GetLastError();

  if (err != 0) {
    removePartial(target);
    return mapMoveError(err);
  }
  return MoveResult::Done;
}

}  // namespace detail

std::vector<std::string> startProcess(int argc, char** argv) {
  // No "insert a disk" box for a drive without a medium (h:\temp\ may be
  // one): the call fails and the run goes on.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  static UINT consolePage = ::GetConsoleOutputCP();
  if (consolePage != 0 && consolePage != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) {
    std::atexit([] { ::SetConsoleOutputCP(consolePage); });
  }

  std::vector<std::string> words;
  int count = 0;
  if (LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
    for (int i = 0; i < count; ++i) words.push_back(narrow(wide[i]));
    ::LocalFree(wide);
    return words;
  }
  for (int i = 0; i < argc; ++i) words.emplace_back(argv[i]);
  return words;
}

std::string fallbackDirectory() { return "C:\\"; }

std::string currentDirectory() {
  const DWORD size = ::GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return std::string();
  std::wstring buffer(size, L'\0');
  const DWORD n = ::GetCurrentDirectoryW(size, buffer.data());
  if (n == 0 || n >= size) return std::string();
  buffer.resize(n);
  return narrow(buffer);
}

std::string programDirectory() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::string();
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  const std::size_t slash = buffer.find_last_of(L'\\');
  if (slash == std::wstring::npos) return std::string();
  buffer.resize(slash + 1);
  return narrow(buffer);
}

void closeDescriptor(int descriptor) { ::_close(descriptor); }

std::string collectionDirectory() { return "h:\\temp\\"; }

unsigned long processId() { return ::GetCurrentProcessId(); }

bool processRunning(unsigned long pid) {
  const HANDLE h = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (h == nullptr) return ::GetLastError() != ERROR_INVALID_PARAMETER;  // denied: it runs
  DWORD code = 0;
  const bool running = !::GetExitCodeProcess(h, &code) || code == STILL_ACTIVE;
  ::CloseHandle(h);
  return running;
}

std::string errorText(int error) {
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = n != 0 ? narrow(std::wstring(text, n)) : "error " + std::to_string(error);
  if (text != nullptr) ::LocalFree(text);
  // The system's texts end with a full stop and a line end.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.' ||
                              message.back() == ' '))
    message.pop_back();
  return message;
}

std::string environmentVariable(const char* name) {
  const std::wstring wide = widen(name);
  const DWORD size = ::GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (size == 0) return std::string();
  std::wstring value(size, L'\0');
  const DWORD got = ::GetEnvironmentVariableW(wide.c_str(), value.data(), size);
  value.resize(got < size ? got : 0);
  return narrow(value);
}

// The program's directory and the system's, never the working directory,
// which may be a collection downloaded from anywhere.
bool isAbsolutePath(const std::string& path) {
  if (!path.empty() && (path[0] == '\\' || path[0] == '/')) return true;
  return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
         (path[2] == '\\' || path[2] == '/');
}

std::string nameKey(const std::string& path) {
  std::wstring wide = widen(path);
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  // The system's own upper case, as the file system compares names.
  if (!wide.empty()) ::CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
  return narrow(wide);
}

std::FILE* openDiscardingStream() { return std::fopen("NUL", "w"); }

void* openSharedLibrary(const char* name) {
  return ::LoadLibraryExW(widen(name).c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
}

void* sharedLibrarySymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

std::string userHomeDirectory() { return environmentVariable("USERPROFILE"); }

int makePrivateDirectories(const std::string& path) {
  // New directories inherit their parent's access rules, which on Windows
  // already keep another user's profile private. Whether files can be made
  // in one that exists is left to the file's own creation.
  const std::wstring wide = systemPath(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : ERROR_DIRECTORY;
  std::string parent = path;
  while (!parent.empty() && (parent.back() == '\\' || parent.back() == '/')) parent.pop_back();
  const std::size_t cut = parent.find_last_of("\\/");
  if (cut != std::string::npos && cut > 0 && parent[cut - 1] != ':') {
    if (const int error = makePrivateDirectories(parent.substr(0, cut))) return error;
  }
  if (::CreateDirectoryW(wide.c_str(), nullptr) != 0) return 0;
  const DWORD error = ::GetLastError();
  return error == ERROR_ALREADY_EXISTS ? 0 : error != 0 ? static_cast<int>(error) : ERROR_GEN_FAILURE;
}

namespace {

class WinFileSystem final : public FileSystem {
 public:
  // A shared place is refused only its links: C:\ keeps the behaviour
  // Windows has always had there.
  std::unique_ptr<File> open(const std::string& path, OpenMode mode, FileKind kind, bool shared) override {
    const HANDLE h = openNotDirectory(path, mode, shared);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    auto file = std::make_unique<WinFile>(h, kind == FileKind::Text, mode == OpenMode::Append);
    if (mode == OpenMode::Append) file->startAtEnd();
    return file;
  }

  int openDescriptor(const std::string& path) override {
    Handle h(openNotDirectory(path, OpenMode::Read, false));
    if (!h.ok()) return -1;
    // Binary: _O_TEXT is not given. The descriptor owns the handle now.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h.get()), _O_RDONLY);
    if (fd >= 0) h.release();
    return fd;
  }

  std::vector<DirEntry> listDirectory(const std::string& path) override { return listEntries(path); }

  std::uint32_t fileLength(const std::string& path) override {
    if (path.empty()) return 0;
    const std::wstring wide = systemPath(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) return 0;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      // The length of what the link leads to.
      BY_HANDLE_FILE_INFORMATION target{};
      if (!fileInformation(wide, target, false) || (target.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
      return saturatedLength(target.nFileSizeHigh, target.nFileSizeLow);
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return 0;
    return saturatedLength(data.nFileSizeHigh, data.nFileSizeLow);
  }

  bool isDirectory(const std::string& path) override {
    if (path.empty()) return false;
    const std::wstring wide = systemPath(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A link: what it leads to.
    BY_HANDLE_FILE_INFORMATION target{};
    return fileInformation(wide, target, false) && (target.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }

  PathKind pathKind(const std::string& path) override {
    if (path.empty()) return PathKind::Missing;
    // Opened for its attributes only, which neither reads a device nor
    // waits on one; CON, NUL, pipes and the like are no disk files.
    const Handle h(::CreateFileW(systemPath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.ok()) return PathKind::Missing;
    if (::GetFileType(h.get()) != FILE_TYPE_DISK) return PathKind::Other;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h.get(), &info)) return PathKind::Other;
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Directory : PathKind::Regular;
  }

  bool exists(const std::string& path) override {
    return !path.empty() && ::GetFileAttributesW(systemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  std::optional<std::string> readLink(const std::string& /*path*/) override { return std::nullopt; }

  MoveResult moveNoReplace(const std::string& from, const std::string& to) override {
    if (from.empty() || to.empty()) return MoveResult::Failed;
    const std::wstring source = systemPath(from), target = systemPath(to);
    switch (compareFiles(source, target)) {
      case SameFile::SameEntry:
        return MoveResult::Done;
      case SameFile::OtherName:
        // Another hard link of the file holds the name. Windows refuses
        // that move; a file system with POSIX rename rules would report
        // success and change nothing, so it is never asked.
        return MoveResult::Taken;
      case SameFile::OtherCase:  // renamed to the new letter case below
      case SameFile::No:
        break;
    }
    // Without MOVEFILE_REPLACE_EXISTING a taken name is refused.
    if (::MoveFileExW(source.c_str(), target.c_str(), 0)) return MoveResult::Done;
    const DWORD err = ::GetLastError();
    if (err == ERROR_NOT_SAME_DEVICE) return detail::moveByCopying(from, to);
    return mapMoveError(err);
  }

  int replaceFile(const std::string& from, const std::string& to) override {
    if (::MoveFileExW(systemPath(from).c_str(), systemPath(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return 0;
    const DWORD err = ::GetLastError();
    return err != 0 ? static_cast<int>(err) : ERROR_GEN_FAILURE;
  }

  bool removeFile(const std::string& path) override { return ::DeleteFileW(systemPath(path).c_str()) != 0; }

  bool removeDirectory(const std::string& path) override {
    return !path.empty() && ::RemoveDirectoryW(systemPath(path).c_str()) != 0;
  }

  bool mayReplaceShared(const std::string& /*path*/) override { return true; }

  MakeDirResult makeDirectory(const std::string& path) override {
    if (::CreateDirectoryW(systemPath(path).c_str(), nullptr)) return MakeDirResult::Created;
    switch (::GetLastError()) {
      case ERROR_ALREADY_EXISTS:
      case ERROR_FILE_EXISTS:
        return MakeDirResult::Exists;
      case ERROR_ACCESS_DENIED:
        return MakeDirResult::Denied;
      default:
        return MakeDirResult::Failed;
    }
  }
};

}  // namespace

FileSystem& systemFileSystem() {
  // It holds no state: one instance serves every run.
  static WinFileSystem system;
  return system;
}

}  // namespace nolt::platform
