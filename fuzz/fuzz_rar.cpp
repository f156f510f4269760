// SPDX-License-Identifier: MIT
// Lists a RAR archive held in memory and extracts every listed member, in
// order, with one reader that goes on from member to member; each result
// must be what a new reader gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "archive/rar/rar_reader.h"
#include "support/memory_file.h"

using namespace nolt;
using namespace nolt::archive;

namespace {

// Decoding time follows the recorded sizes, not the input's length; members
// whose extraction would decode more than this are left out so each run
// stays short.
constexpr std::uint64_t kMaxDecodedBytes = 2u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  testing_support::MemoryFile file(data, size);
  RarReader reader;
  const auto entries = rarListEntries(file);
  std::uint64_t before = 0;
  for (const auto& e : entries) {
    before += e.unpackedSize;
    if (before > kMaxDecodedBytes) break;
    const RarExtractResult r = rarExtractMember(reader, file, e.name);
    // Two members may share a name; the first one is extracted, so only the
    // delivered length is checked against the buffer.
    if (r.ok && r.length > r.buffer.size()) std::abort();
    RarReader fresh;
    const RarExtractResult f = rarExtractMember(fresh, file, e.name);
    if (f.ok != r.ok || f.length != r.length || f.buffer != r.buffer) std::abort();
  }
  return 0;
}
