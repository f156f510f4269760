// SPDX-License-Identifier: MIT
#include "base/crc32.h"

#ifdef NOLTSV_HAVE_LIBDEFLATE
#include <libdeflate.h>
#else
#include <zlib.h>
#endif

namespace nolt::base {

// Runs the CRC through the library picked at build time; null data gives 0 whatever crc was.
std::uint32_t computeCrc32(std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
  if (data == nullptr) return 0;
#ifdef NOLTSV_HAVE_LIBDEFLATE
  return libdeflate_crc32(crc, data, length);
#else
  // Unlike crc32, crc32_z takes a size_t length, so none is cut.
  return std::uint32_t(crc32_z(crc, data, length));
#endif
}

}  // namespace nolt::base
