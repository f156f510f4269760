// SPDX-License-Identifier: MIT
// The table of known images that a DAT file gives in place of the one built
// in: every rom with a CRC becomes an entry named by its game, in ascending
// byte order of the names. Entries whose names cannot be file names, and
// all but the first of entries that share a CRC and size, are left out,
// each with a warning line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalog/dat_file.h"
#include "catalog/rom_table.h"
#include "platform/file_system.h"

namespace nolt::catalog {

// The longest display name an entry may have: with an extension and the
// temporary marker of an in-place rename it still fits a file name.
inline constexpr std::size_t kMaxDisplayName = 240;

// A DAT file is refused when it is larger than this.
inline constexpr std::uint64_t kMaxDatBytes = 256ull << 20;

struct DatTable {
  RomTable table;
  // One line each, without line end: roms the reader left out, entries
  // refused for their names, duplicates.
  std::vector<std::string> warnings;
};

struct DatLoad {
  std::optional<DatTable> dat;
  std::string error;  // why the DAT cannot be used at all
};

// The DAT file's path: the configured one as it stands when it is
// absolute, else below the program's home; either separator is taken.
std::string datFilePath(const std::string& home, const std::string& configured);

// Reads the DAT file at path; a ZIP archive holding one file is read
// through the ZIP reader. Fails when the file cannot be read or parsed,
// or gives no usable entry.
DatLoad loadDatTable(platform::FileSystem& fs, const std::string& path);

// The table of these roms (as a DAT reader gives them), with the warnings
// of the entries left out.
DatTable datTableOf(const DatFile& dat);

}  // namespace nolt::catalog
