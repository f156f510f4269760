#include "support/test_support.h"

#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testing_support {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "noltsv-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = fs::canonical(tmpl);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Make everything writable again so tests of read-only directories clean up.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

ScopedCwd::ScopedCwd(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
ScopedCwd::~ScopedCwd() {
  std::error_code ec;
  fs::current_path(old_, ec);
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

CapturedConsole::CapturedConsole(RunContext& ctx) : out_(std::tmpfile()), err_(std::tmpfile()), in_(std::tmpfile()) {
  ctx.console.out = out_;
  ctx.console.err = err_;
  ctx.console.in = in_;
}

CapturedConsole::~CapturedConsole() {
  std::fclose(out_);
  std::fclose(err_);
  std::fclose(in_);
}

std::string CapturedConsole::out() { return drain(out_); }
std::string CapturedConsole::err() { return drain(err_); }

void setDirs(RunContext& ctx, const fs::path& startDir, const fs::path& programDir) {
  ctx.startDir = startDir.string();
  ctx.programDir = programDir.string();
  if (ctx.programDir.empty() || ctx.programDir.back() != '/') ctx.programDir += '/';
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
