// Lists a RAR archive built from the input and extracts every listed
// member, with a fresh reader each run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "archive/rar/rar_reader.h"
#include "fuzz_scratch.h"

namespace {

// Decoding time follows the recorded sizes, not the input's length; members
// whose extraction would decode more than this are left out so each run
// stays short.
constexpr std::uint64_t kMaxDecodedBytes = 2u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const FuzzScratch scratch("rar");
  const std::string path = scratch.write("input.rar", data, size);
  RarReader reader;
  const auto entries = rarListEntries(reader, path);
  std::uint64_t before = 0;
  for (const auto& e : entries) {
    before += e.unpackedSize;
    if (before > kMaxDecodedBytes) break;
    const RarExtractResult r = rarExtractMember(reader, e.name, path);
    // Two members may share a name; the first one is extracted, so only the
    // delivered length is checked against the buffer.
    if (r.ok && r.length > r.buffer.size()) std::abort();
  }
  return 0;
}
