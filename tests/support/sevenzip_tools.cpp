#include "support/sevenzip_tools.h"

#include <algorithm>
#include <cstdlib>

#include "base/crc32.h"

using namespace nolt;
using namespace nolt::base;

namespace testing_support {

namespace {

std::uint64_t le64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

}  // namespace

bool haveSevenZip() { return std::filesystem::exists(kSevenZip); }

bool sevenZipAdd(const std::filesystem::path& dir, const std::string& switches, const std::filesystem::path& archive,
                 const std::vector<std::string>& files) {
  std::string command = "cd '" + dir.string() + "' && " + kSevenZip + " a -bso0 -bsp0 " + switches + " '" +
                        archive.string() + "'";
  for (const std::string& f : files) command += " '" + f + "'";
  return std::system(command.c_str()) == 0;
}

bool patchNextHeader(std::vector<std::uint8_t>& archive, const std::vector<std::uint8_t>& prefix, std::size_t skip,
                     const std::vector<std::uint8_t>& replacement) {
  if (archive.size() < 32) return false;
  const std::uint64_t offset = 32 + le64(&archive[12]);
  const std::uint64_t size = le64(&archive[20]);
  if (offset + size > archive.size()) return false;
  const auto begin = archive.begin() + std::ptrdiff_t(offset);
  const auto end = begin + std::ptrdiff_t(size);
  const auto at = std::search(begin, end, prefix.begin(), prefix.end());
  if (end - at < std::ptrdiff_t(prefix.size() + skip + replacement.size())) return false;
  std::copy(replacement.begin(), replacement.end(), at + std::ptrdiff_t(prefix.size() + skip));
  put32(&archive[28], computeCrc32(0, &*begin, size));
  put32(&archive[8], computeCrc32(0, &archive[12], 20));
  return true;
}

}  // namespace testing_support
