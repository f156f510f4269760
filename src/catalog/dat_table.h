// SPDX-License-Identifier: MIT
// The table of known images that a DAT file gives in place of the one built
// in: every rom with a CRC (that is not a "nodump") becomes an entry named
// by its game, in ascending byte order of the names, each name given once.
// Roms whose values are malformed, entries whose names cannot be file
// names, entries larger than any image, and all but the first of entries
// that are one dump (the same CRC, size and hash) are left out; each is
// kept as a short record for the audit, and runs sum them up.
#pragma once

#include <cstddef>
#include <cstdint>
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

// The largest image an entry may give: the work buffer holds it whole.
inline constexpr std::uint64_t kLargestDatImage = 16u << 20;

// What a DAT may make a run hold, whatever its size: a DAT beyond one of
// these is refused. A DAT file (or the one a ZIP archive holds) is
// refused when it is larger than kMaxDatBytes; the roms that could be
// entries (those left out included) are at most kMaxDatRoms, and the texts
// the table keeps of them (names, hashes, reasons) at most
// kMaxDatTextBytes.
inline constexpr std::uint64_t kMaxDatBytes = 256ull << 20;
inline constexpr std::size_t kMaxDatRoms = 200000;
inline constexpr std::size_t kMaxDatTextBytes = 16u << 20;

enum class LeftOutReason {
  Malformed,  // a size, crc or hash the rom gives is malformed
  Refused,    // its name cannot be a file name
  TooLarge,   // larger than kLargestDatImage
  NameTaken,  // told apart from earlier entries of its name, its name is still another's
  Duplicate,  // the same dump as an entry earlier in table order
};

// One rom or entry left out; its texts are in the table's arena.
struct LeftOut {
  LeftOutReason reason = LeftOutReason::Malformed;
  NameProblem problem = NameProblem::None;  // Refused
  std::uint32_t line = 0;                   // where the rom is declared
  TextArena::Ref name;
  TextArena::Ref detail;  // Malformed: why; TooLarge: the size
  int keptAs = -1;        // Duplicate: the entry that stays
};

struct DatTable {
  RomTable table;
  std::string name, version;  // the DAT's header
  // In the order the audit lists them: as the DAT gives them, then the
  // duplicates in table order.
  std::vector<LeftOut> leftOut;

  // One left-out rom or entry, as the audit lists it (no line end).
  std::string leftOutLine(const LeftOut& l) const;
  // What a run says of them (no line ends): a few are each named; more are
  // counted, one line per reason.
  std::vector<std::string> summary() const;
};

struct DatLoad {
  std::optional<DatTable> dat;
  std::string error;  // why the DAT cannot be used at all
};

// The DAT file's path: the configured one as it stands when it is
// absolute, else below the program's home; either separator is taken.
std::string datFilePath(const std::string& home, const std::string& configured);

// Reads the DAT file at path; a ZIP archive holding one file is read
// through the ZIP reader. Fails when the file is not a regular file, cannot
// be read or parsed, is past a bound, or gives no usable entry.
DatLoad loadDatTable(platform::FileSystem& fs, const std::string& path);

// The table of these roms (as a DAT reader gives them), with what it left
// out; error set instead when a bound is passed or no entry is usable.
DatLoad datTableOf(const DatFile& dat, const std::string& fileName = {});

// "11,333": thousands set apart, as the run's lines count.
std::string countText(std::size_t n);

}  // namespace nolt::catalog
