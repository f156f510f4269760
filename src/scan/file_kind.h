// SPDX-License-Identifier: MIT
// What a file is taken for, by the end of its name: an archive, a gzip
// file, a plain image (its name has one of the image extensions), or
// nothing to look at.
#pragma once

#include <optional>
#include <string_view>

#include "base/container.h"

namespace nolt::scan {

// Nothing for a file that is passed by.
std::optional<base::Container> fileKindOf(std::string_view name, std::string_view extensionList);

}  // namespace nolt::scan
