#include "platform/entry_order.h"

#include <algorithm>

namespace platform {

namespace {

unsigned char foldAscii(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - ('a' - 'A')) : c; }

bool entryBefore(const DirEntry& a, const DirEntry& b) {
  const std::size_t common = std::min(a.name.size(), b.name.size());
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned char ca = foldAscii(static_cast<unsigned char>(a.name[i]));
    const unsigned char cb = foldAscii(static_cast<unsigned char>(b.name[i]));
    if (ca != cb) return ca < cb;
  }
  if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
  return a.name.compare(b.name) < 0;  // char_traits<char> compares as unsigned bytes
}

}  // namespace

void sortEntries(std::vector<DirEntry>& entries) { std::sort(entries.begin(), entries.end(), entryBefore); }

}  // namespace platform
