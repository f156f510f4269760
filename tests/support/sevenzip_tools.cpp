// SPDX-License-Identifier: MIT
#include "support/sevenzip_tools.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "base/crc32.h"

using namespace nolt;
using namespace nolt::base;

namespace testing_support {

namespace {

// Reads 8 bytes, lowest first, whatever the host's byte order: starting at p[7] and shifting left
// puts p[0] in the low byte, so 20 01 00 00 00 00 00 00 gives 0x120.
std::uint64_t le64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

namespace fs = std::filesystem;

// A file that cannot be opened yields an empty vector, not an error.
std::vector<std::uint8_t> fileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The cache's name for an archive: two CRC-32s and the length of what went
// into it, the switches, and each file's name and bytes (a directory's in
// name order), which the tests make the same on every platform.
std::string cacheKey(const char* tool, const fs::path& dir, const std::string& switches,
                     const std::vector<std::string>& files) {
  std::vector<std::uint8_t> all(tool, tool + std::strlen(tool));
  all.insert(all.end(), switches.begin(), switches.end());
  const auto add = [&](const std::string& name, const fs::path& p) {
    // The zero bytes mark where a name begins and ends, so moving a character between a name and
    // its neighbours changes the key.
    all.push_back(0);
    all.insert(all.end(), name.begin(), name.end());
    all.push_back(0);
    // Directories add their name only, so even an empty one counts towards the key.
    if (fs::is_regular_file(p)) {
      const std::vector<std::uint8_t> bytes = fileBytes(p);
      all.insert(all.end(), bytes.begin(), bytes.end());
    }
  };
  for (const std::string& f : files) {
    add(f, dir / f);
    if (!fs::is_directory(dir / f)) continue;
    std::vector<std::string> inside;
    for (const auto& e : fs::recursive_directory_iterator(dir / f)) {
      // Names are taken relative to dir, with '/' separators and as UTF-8, so the temporary
      // directory's own path and the platform's separator stay out of the key.
      const std::u8string rel = fs::relative(e.path(), dir).generic_u8string();
      inside.emplace_back(rel.begin(), rel.end());
    }
    // Directory iteration has no fixed order; without the sort the same tree could give different
    // keys.
    std::sort(inside.begin(), inside.end());
    for (const std::string& name : inside) add(name, dir / fs::path(std::u8string(name.begin(), name.end())));
  }
  std::vector<std::uint8_t> reversed(all.rbegin(), all.rend());
  char key[64];
  // The longest key is 8 + 1 + 8 + 1 + 16 characters plus the terminator, 35 bytes in all.
  std::snprintf(key, sizeof key, "%08x-%08x-%zx", computeCrc32(0, all.data(), all.size()),
                computeCrc32(0, reversed.data(), reversed.size()), all.size());
  return key;
}

#ifdef _WIN32

bool haveTool(const char*) { return fs::is_directory(NOLTSV_ARCHIVER_CACHE); }

bool runTool(const char* tool, const std::string&, const fs::path& dir, const std::string& switches,
             const fs::path& archive, const std::vector<std::string>& files) {
  std::error_code ec;
  // A key that is not in the cache, or an archive that already exists, makes the copy fail and
  // return false without throwing.
  return fs::copy_file(fs::path(NOLTSV_ARCHIVER_CACHE) / cacheKey(tool, dir, switches, files), archive, ec);
}

#else

bool haveTool(const char* tool) { return fs::exists(tool); }

bool runTool(const char* tool, const std::string& verb, const fs::path& dir, const std::string& switches,
             const fs::path& archive, const std::vector<std::string>& files) {
  // The switches stay unquoted so that the shell splits them into separate arguments. The cd
  // applies to the child shell only, so archive should be absolute: the copy below resolves it
  // from this process's directory.
  std::string command = "cd '" + dir.string() + "' && " + tool + " " + verb + " " + switches + " '" + archive.string() + "'";
  for (const std::string& f : files) command += " '" + f + "'";
  if (std::system(command.c_str()) != 0) return false;
  // Kept for the Windows suite; written beside, then renamed, so that a
  // test running at the same time never sees half an archive.
  std::error_code ec;
  const fs::path cache = NOLTSV_ARCHIVER_CACHE;
  fs::create_directories(cache, ec);
  const fs::path kept = cache / cacheKey(tool, dir, switches, files);
  const fs::path temp = kept.string() + "." + std::to_string(::getpid());
  // A failed copy or rename is ignored, since the caller's archive is already written.
  if (fs::copy_file(archive, temp, fs::copy_options::overwrite_existing, ec)) fs::rename(temp, kept, ec);
  return true;
}

#endif

}  // namespace

bool haveSevenZip() { return haveTool(kSevenZip); }

bool sevenZipAdd(const fs::path& dir, const std::string& switches, const fs::path& archive,
                 const std::vector<std::string>& files) {
  return runTool(kSevenZip, "a -bso0 -bsp0", dir, switches, archive, files);
}

bool haveInfoZip() { return haveTool(kInfoZip); }

bool infoZipAdd(const fs::path& dir, const std::string& switches, const fs::path& archive,
                const std::vector<std::string>& files) {
  return runTool(kInfoZip, "-q", dir, switches, archive, files);
}

bool patchNextHeader(std::vector<std::uint8_t>& archive, const std::vector<std::uint8_t>& prefix, std::size_t skip,
                     const std::vector<std::uint8_t>& replacement) {
  if (archive.size() < 32) return false;
  // The offset stored at byte 12 counts from the end of the 32-byte start header: a stored 100
  // means byte 132.
  const std::uint64_t offset = 32 + le64(&archive[12]);
  const std::uint64_t size = le64(&archive[20]);
  if (offset + size > archive.size()) return false;
  const auto begin = archive.begin() + std::ptrdiff_t(offset);
  const auto end = begin + std::ptrdiff_t(size);
  const auto at = std::search(begin, end, prefix.begin(), prefix.end());
  // When prefix is not found, at equals end and the distance is 0. A prefix of 2, skip of 1 and
  // replacement of 4 need 7 bytes from the match on.
  if (end - at < std::ptrdiff_t(prefix.size() + skip + replacement.size())) return false;
  // Overwrites in place, so the header's stored offset and size stay valid.
  std::copy(replacement.begin(), replacement.end(), at + std::ptrdiff_t(prefix.size() + skip));
  // This CRC must come first: it lies in bytes 28 to 31, inside the 20 bytes from 12 that the next
  // CRC covers.
  put32(&archive[28], computeCrc32(0, &*begin, size));
  put32(&archive[8], computeCrc32(0, &archive[12], 20));
  return true;
}

}  // namespace testing_support
