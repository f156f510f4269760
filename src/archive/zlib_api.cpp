// SPDX-License-Identifier: MIT
#include "archive/zlib_api.h"

namespace nolt::archive {

// Fills the record with the linked zlib's functions and leaves wholeBuffer at its default.
ZlibApi loadZlib() {
  ZlibApi api;
  api.inflateInit2_ = &::inflateInit2_;
  api.inflateEnd = &::inflateEnd;
  api.inflate = &::inflate;
  api.gzdopen = &::gzdopen;
  api.gzclose = &::gzclose;
  api.gzread = &::gzread;
  return api;
}

}  // namespace nolt::archive
