// SPDX-License-Identifier: MIT
// The zlib entry points the ZIP and gzip readers call, gathered so that
// tests can put failing or counting ones in their place. zlib is linked:
// the table starts out with its own functions.
#pragma once

#include <zlib.h>

#include "archive/fast_inflate.h"

namespace nolt::archive {

struct ZlibApi {
  decltype(&::inflateInit2_) inflateInit2_ = &::inflateInit2_;
  decltype(&::inflateEnd) inflateEnd = &::inflateEnd;
  decltype(&::inflate) inflate = &::inflate;
  decltype(&::gzdopen) gzdopen = &::gzdopen;
  decltype(&::gzclose) gzclose = &::gzclose;
  decltype(&::gzread) gzread = &::gzread;
  // Whole-buffer inflating through libdeflate is tried first; tests and the
  // fuzz target turn it off to compare with zlib alone.
  bool wholeBuffer = fast_inflate::kAvailable;
};

}  // namespace nolt::archive
