// SPDX-License-Identifier: MIT
// Our own reading of RAR headers for the members that libarchive decodes:
// RAR 1.5-4 file headers (for members of unpack version 29 and above) and
// whole RAR 5 archives.
#pragma once

#include <optional>

#include "archive/libarchive/member_listing.h"
#include "platform/file.h"

namespace nolt::archive {

// Rar for the RAR 1.5-4 marker, Rar5 for the RAR 5 marker, nothing
// otherwise. Reads from the start of the file.
std::optional<base::Container> rarFormatOf(platform::File& file);

// True when a RAR 1.5-4 main header says the headers after it are
// encrypted.
bool rar4HeadersEncrypted(platform::File& file);

// Every file header up to the end block, with the main header's solid and
// encrypted-headers flags.
Listing listRar4(platform::File& file);

// Every file header of a RAR 5 archive up to its end header; stops at an
// archive encryption header (headersEncrypted).
Listing listRar5(platform::File& file);

}  // namespace nolt::archive
