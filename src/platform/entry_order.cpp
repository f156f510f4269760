// SPDX-License-Identifier: MIT
#include "platform/entry_order.h"

#include <algorithm>

namespace nolt::platform {

namespace {

unsigned char foldAscii(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - ('a' - 'A')) : c; }

}  // namespace

// Each name is folded once, before the sort, rather than in every
// comparison.
void sortEntries(std::vector<DirEntry>& entries) {
  struct Keyed {
    std::string folded;
    DirEntry entry;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(entries.size());
  for (DirEntry& e : entries) {
    std::string folded = e.name;
    for (char& c : folded) c = static_cast<char>(foldAscii(static_cast<unsigned char>(c)));
    keyed.push_back({std::move(folded), std::move(e)});
  }
  // char_traits<char> compares as unsigned bytes; a shorter name that is a
  // prefix of a longer one comes first.
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    const int byFolded = a.folded.compare(b.folded);
    return byFolded != 0 ? byFolded < 0 : a.entry.name.compare(b.entry.name) < 0;
  });
  for (std::size_t i = 0; i < entries.size(); ++i) entries[i] = std::move(keyed[i].entry);
}

}  // namespace nolt::platform
