// SPDX-License-Identifier: MIT
#include "support/test_support.h"

#include "base/paths.h"
#include "platform/platform.h"

#include <zlib.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <random>
#else
#include <unistd.h>
#endif

using namespace nolt;
using namespace nolt::base;

namespace testing_support {

namespace fs = std::filesystem;

std::string nativePaths(std::string text) {
  for (char& c : text) {
    if (c == '/') c = platform::kSeparator;
  }
  return text;
}

std::string nativeLines(std::string text) {
#ifdef _WIN32
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
#else
  return text;
#endif
}

std::string native(std::string text) { return nativeLines(nativePaths(std::move(text))); }

fs::path u8path(const std::string& utf8Text) { return fs::path(std::u8string(utf8Text.begin(), utf8Text.end())); }

std::string utf8(const fs::path& p) {
  const std::u8string text = p.u8string();
  return std::string(text.begin(), text.end());
}

#ifdef _WIN32
TempDir::TempDir() {
  // No mkdtemp: a random name, created only when it is free.
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "noltsv-test-%08x", static_cast<unsigned>(random()));
    const fs::path candidate = fs::temp_directory_path() / name;
    std::error_code ec;
    if (fs::create_directory(candidate, ec)) {
      path_ = fs::canonical(candidate);
      return;
    }
  }
  throw std::runtime_error("no free temporary directory name");
}
#else
TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "noltsv-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = fs::canonical(tmpl);
}
#endif

TempDir::~TempDir() {
  std::error_code ec;
  // Make everything writable again so tests of read-only directories (and,
  // on Windows, read-only files, which cannot be removed) clean up.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
#ifdef _WIN32
    const bool unlock = !it->is_symlink(ec);
#else
    const bool unlock = it->is_directory(ec) && !it->is_symlink(ec);
#endif
    if (unlock) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

ScopedCwd::ScopedCwd(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
ScopedCwd::~ScopedCwd() {
  std::error_code ec;
  fs::current_path(old_, ec);
}

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
  if (const char* old = std::getenv(name)) old_ = old;
  set(value);
}
ScopedEnv::~ScopedEnv() { set(old_); }

void ScopedEnv::set(const std::optional<std::string>& value) {
#ifdef _WIN32
  ::_putenv_s(name_, value ? value->c_str() : "");
#else
  if (value)
    ::setenv(name_, value->c_str(), 1);
  else
    ::unsetenv(name_);
#endif
}

namespace {
std::string drain(std::FILE* f) {
  std::fflush(f);
  std::string text;
  long pos = std::ftell(f);
  std::rewind(f);
  std::array<char, 4096> chunk{};
  size_t n;
  while ((n = std::fread(chunk.data(), 1, chunk.size(), f)) > 0) text.append(chunk.data(), n);
  std::fseek(f, pos, SEEK_SET);
  return text;
}
}  // namespace

namespace {

// An empty file for reading and writing, removed when closed.
std::FILE* scratchFile() {
#ifdef _WIN32
  // msvcrt's tmpfile makes its files in the root of the current drive,
  // under names that parallel test processes may both pick.
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[40];
    std::snprintf(name, sizeof name, "noltsv-console-%08x.tmp", static_cast<unsigned>(random()));
    const fs::path p = fs::temp_directory_path() / name;
    const HANDLE h = ::CreateFileW(p.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) continue;
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
    if (fd < 0) {
      ::CloseHandle(h);
      continue;
    }
    if (std::FILE* f = ::_fdopen(fd, "w+b")) return f;
    ::_close(fd);
  }
  throw std::runtime_error("no scratch file");
#else
  return std::tmpfile();
#endif
}

}  // namespace

CapturedConsole::CapturedConsole(nolt::base::Console& console)
    : out_(scratchFile()), err_(scratchFile()), in_(scratchFile()) {
  console.out = out_;
  console.err = err_;
  console.in = in_;
}

CapturedConsole::~CapturedConsole() {
  std::fclose(out_);
  std::fclose(err_);
  std::fclose(in_);
}

std::string CapturedConsole::out() { return drain(out_); }
std::string CapturedConsole::err() { return drain(err_); }

void setDirs(nolt::base::OutputPlaces& places, const fs::path& startDir, const fs::path& programDir,
             const fs::path& fallbackDir, const fs::path& collectionDir) {
  const auto dir = [](const fs::path& p) { return p.empty() ? std::string() : withSeparator(utf8(p)); };
  places.startDir = utf8(startDir);
  places.home = dir(programDir);
  if (places.home.empty()) places.home = std::string(1, platform::kSeparator);
  places.fallbackDir = dir(fallbackDir);
  places.collectionDir = dir(collectionDir);
}

TestRun::TestRun(const fs::path& startDir, const fs::path& programDir) {
  fs::create_directory(fallback());
  fs::create_directory(collection());
  setDirs(places, startDir, programDir, fallback(), collection());
}

void hideDotName(const fs::path& p) {
#ifdef _WIN32
  const DWORD attributes = ::GetFileAttributesW(p.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !::SetFileAttributesW(p.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN)) {
    throw std::runtime_error("cannot hide " + utf8(p));
  }
#else
  (void)p;
#endif
}

std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Bytes readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const fs::path& p, const Bytes& data) {
  std::ofstream o(p, std::ios::binary | std::ios::trunc);
  o.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

void writeText(const fs::path& p, const std::string& text) {
  std::ofstream o(p, std::ios::binary | std::ios::trunc);
  o << text;
}

Bytes patternBytes(std::size_t length, std::uint32_t seed) {
  Bytes b(length);
  std::uint32_t x = seed * 2654435761u + 12345u;
  for (auto& c : b) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = std::uint8_t(x >> 24);
  }
  return b;
}

std::uint32_t zlibCrc(const Bytes& data) {
  return std::uint32_t(crc32(0L, data.data(), uInt(data.size())));
}

void forceCrc(Bytes& data, std::uint32_t target) {
  // Run the CRC register backwards from the wanted final value through the
  // 4 appended bytes; each step is fixed by the table entry whose top byte
  // matches, since the table's top bytes are all distinct.
  static std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  static std::array<std::uint8_t, 256> byTop = [] {
    std::array<std::uint8_t, 256> r{};
    for (int i = 0; i < 256; ++i) r[table[i] >> 24] = std::uint8_t(i);
    return r;
  }();
  const std::size_t n = data.size() - 4;
  // Register after the prefix.
  std::uint32_t reg = ~std::uint32_t(crc32(0L, data.data(), uInt(n)));
  // Walking back from the wanted final register, each step's table index
  // is fixed by the register's top byte; the low bytes that stay unknown
  // never reach a top byte within four steps.
  std::uint32_t want = ~target;
  std::array<std::uint8_t, 4> idx{};
  for (int k = 3; k >= 0; --k) {
    idx[k] = byTop[want >> 24];
    want = (want ^ table[idx[k]]) << 8;
  }
  // Forward solve: with the register after the prefix known, choose each
  // byte so that the table index equals the one found above.
  std::uint32_t r = reg;
  for (int k = 0; k < 4; ++k) {
    std::uint8_t byte = std::uint8_t((r ^ idx[k]) & 0xFF);
    data[n + k] = byte;
    r = table[idx[k]] ^ (r >> 8);
  }
}

Bytes imageWithCrc(std::uint32_t target, std::size_t length, std::uint32_t seed) {
  Bytes b = patternBytes(length, seed);
  forceCrc(b, target);
  return b;
}

}  // namespace testing_support
