// The input as a RAR archive for the libarchive glue: our reading of RAR 5
// headers (and of RAR 1.5-4 file headers, when the input has that
// marker), then libarchive decoding each member from the pieces we hand it.
#include "archive/libarchive/rar_headers.h"
#include "libarchive_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  testing_support::MemoryFile sniff(data, size);
  const auto format = archive_members::rarFormatOf(sniff);
  libarchive_fuzz::run(data, size, format.value_or(archive_members::Format::Rar5));
  return 0;
}
