// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to the journal reader, as undo reads a journal a
// kill or a damaged disk may have left. Whatever it reads must write back
// as the same journal.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "organise/journal.h"

using namespace nolt::organise;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<Journal> journal = parseJournal(bytes);
  if (!journal) return 0;
  // Steps are numbered from 1 in order, and only follow the kept files.
  for (std::size_t i = 0; i < journal->steps.size(); ++i) {
    if (journal->steps[i].number != i + 1 || !journal->ready) std::abort();
  }
  const std::optional<Journal> again = parseJournal(serialiseJournal(*journal));
  if (!again || !(*again == *journal)) std::abort();
  return 0;
}
