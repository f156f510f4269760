// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to the Logiqx XML DAT reader; what it reads must
// read the same through the ClrMamePro reader once written in that form.
#include <cstddef>
#include <cstdint>
#include <span>

#include "catalog/dat_file.h"
#include "dat_fuzz.h"

using namespace nolt::catalog;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const DatReadResult r = readLogiqxDat(bytes);
  fuzz::checkResult(r, DatForm::Logiqx);
  // The piece size comes from the length so corpus files keep their meaning.
  fuzz::checkSameReading(r, readLogiqxDat(fuzz::inPieces(bytes, 1 + size % 13)));
  if (r.dat) fuzz::checkTable(*r.dat);
  if (r.dat && fuzz::portable(*r.dat)) {
    const std::string text = fuzz::asClrMamePro(*r.dat);
    fuzz::checkSameValues(*r.dat, readClrMameProDat({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}));
  }
  return 0;
}
