// SPDX-License-Identifier: MIT
// The kinds of file an image may come out of: a plain file, or the
// archive or compressed file that holds it.
#pragma once

namespace nolt::base {

enum class Container {
  Plain,
  Zip,
  Gzip,
  Rar,  // RAR 1.5 to 4
  Rar5,
  SevenZip,
};

}  // namespace nolt::base
