// SPDX-License-Identifier: MIT
// The zlib entry points the ZIP and gzip code use. zlib is linked, so
// loadZlib always fills them; an empty record behaves as a run without the
// library (ZIP and gzip files are then left alone).
#pragma once

#include <zlib.h>

#include "archive/fast_inflate.h"

namespace nolt::archive {

struct ZlibApi {
  decltype(&::inflateInit2_) inflateInit2_ = nullptr;
  decltype(&::inflateEnd) inflateEnd = nullptr;
  decltype(&::inflate) inflate = nullptr;
  decltype(&::gzdopen) gzdopen = nullptr;
  decltype(&::gzclose) gzclose = nullptr;
  decltype(&::gzread) gzread = nullptr;
  // Whole-buffer inflating through libdeflate is tried first; tests and the
  // fuzz target turn it off to compare with zlib alone.
  bool wholeBuffer = fast_inflate::kAvailable;

  bool loaded() const { return inflate != nullptr; }
};

ZlibApi loadZlib();

}  // namespace nolt::archive
