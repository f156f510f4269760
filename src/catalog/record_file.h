// SPDX-License-Identifier: MIT
// The record of images had, kRecordFile in the program's home beside
// NoltSV.db and written with it. NoltSV.db keeps CRCs only, in the format
// it always had; the record keeps what tells images apart: for each image
// a run counted, its CRC, size and the strongest hash taken of it, the
// table that named it, the start directory of the run that saw it and how
// many copies that run saw there. A run's images replace the lines of the
// same image and start directory; every other line is kept.
//
// A text file, lines ending with LF on every system:
//
//   NoltSV record 1
//   CRC<TAB>SIZE<TAB>HASH<TAB>COPIES<TAB>TABLE<TAB>START DIRECTORY
//   ...
//   end COUNT CRC
//
// CRC: 8 lowercase hexadecimal digits; SIZE, COPIES: decimal; HASH: "-",
// or "md5:", "sha1:" or "sha256:" and lowercase hexadecimal digits; TABLE
// and START DIRECTORY: bytes, with backslash, tab, CR, LF and other control
// bytes written \\, \t, \r, \n and \xHH. The last line counts the lines
// between and gives the CRC-32 of every byte before it: a record that is
// cut short or changed is told from a whole one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/digest.h"
#include "base/output_files.h"
#include "base/services.h"

namespace nolt::catalog {

inline constexpr const char* kRecordFile = "NoltSV.rec";

// One image had.
struct HadImage {
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
  base::Digest hash;  // kind None when none was taken
  std::uint32_t copies = 0;
  std::string table;     // what named it: "built-in", or a DAT's name and version
  std::string startDir;  // of the run that saw it

  bool operator==(const HadImage&) const = default;
};

enum class RecordState {
  Read,        // read whole
  Missing,     // there is no record
  Unreadable,  // there is one, but it cannot be opened or read: it is kept
  Damaged,     // there is one, but it is not a whole record: it is replaced
};

// Reads the record in the program's home into images (emptied first).
RecordState readRecord(const base::Services& services, const base::OutputPlaces& places, std::vector<HadImage>& images);

// A new record of these lines in the program's home, written whole but not
// yet in place: the caller commits it with NoltSV.db. Nothing when it
// cannot be made.
std::unique_ptr<base::ReplacementFile> createRecord(const base::Services& services, const base::OutputPlaces& places,
                                                    const std::vector<HadImage>& images);

// The record's text.
std::string recordText(const std::vector<HadImage>& images);
// Reads a record's text; false when it is not a whole record.
bool parseRecord(std::string_view text, std::vector<HadImage>& images);

// The lines of earlier runs with this run's images in place of those of
// the same image and start directory, ordered by CRC, size, hash and start
// directory.
std::vector<HadImage> mergedRecord(std::vector<HadImage> earlier, const std::vector<HadImage>& found);

}  // namespace nolt::catalog
