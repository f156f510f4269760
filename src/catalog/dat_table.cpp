// SPDX-License-Identifier: MIT
#include "catalog/dat_table.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <span>
#include <utility>

#include "archive/zip/zip_reader.h"
#include "archive/zlib_api.h"
#include "base/text.h"
#include "catalog/dat_reading.h"
#include "platform/platform.h"

namespace nolt::catalog {

namespace {

using detail::quoted;

constexpr std::uint8_t kZipMagic[] = {'P', 'K', 3, 4};

// The one file a ZIP archive holds: nothing when it holds another number,
// after the reason in error.
std::optional<archive::ZipEntry> onlyFileOf(archive::ZipArchive& zip, std::string& error) {
  archive::ZipFailure failure;
  std::optional<archive::ZipEntry> only;
  int files = 0;
  while (const archive::ZipEntry* e = archive::nextZipEntry(zip, failure)) {
    if (!e->fileName.empty() && e->fileName.back() == '/') continue;  // a directory
    if (++files == 1) only = *e;
  }
  if (failure.step) {
    error = std::string("its ZIP archive cannot be read: ") + failure.step;
    return std::nullopt;
  }
  if (files != 1) {
    error = "its ZIP archive holds " + std::to_string(files) + " files, not one DAT";
    return std::nullopt;
  }
  if (only->uncompressedSize > kMaxDatBytes) {
    error = "the DAT in its ZIP archive is larger than " + std::to_string(kMaxDatBytes >> 20) + " MiB";
    return std::nullopt;
  }
  return only;
}

}  // namespace

std::string datFilePath(const std::string& home, const std::string& configured) {
  std::string path = configured;
  for (char& c : path)
    if (c == '/' || c == '\\') c = platform::kSeparator;
  return platform::isAbsolutePath(path) ? path : home + path;
}

namespace {

// Turns the roms of each game, as the reader finishes it, into entries,
// refusing those whose names cannot be file names.
class TableBuilder {
  static constexpr std::size_t kNone = SIZE_MAX;

 public:
  void game(std::span<const DatRom> roms) {
    // A game of one rom names its entry; in a game of several, each entry
    // adds its rom's name.
    const auto withCrc = std::count_if(roms.begin(), roms.end(), [](const DatRom& r) { return r.crc.has_value(); });
    for (const DatRom& rom : roms) {
      if (!rom.crc) continue;
      std::string name = rom.game;
      if (withCrc > 1) name += " - " + base::withoutExtension(rom.name);
      const NameProblem problem = checkFileName(name, kMaxDisplayName);
      if (problem != NameProblem::None) {
        warnings_.push_back(detail::lineMessage(rom.line, "entry " + quoted(name) + " is refused: " +
                                                              std::string(nameProblemText(problem))));
        continue;
      }
      entries_.push_back({*rom.crc, rom.size, std::move(name)});
    }
  }

  // The table in ascending byte order of the names; of entries with the
  // same CRC and size the first in that order stays.
  DatTable finish(const DatFile& dat) {
    std::vector<std::string> warnings = dat.warnings;
    if (dat.romsLeftOut > dat.warnings.size())
      warnings.push_back(std::to_string(dat.romsLeftOut - dat.warnings.size()) + " more roms are left out");
    warnings.insert(warnings.end(), warnings_.begin(), warnings_.end());
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const RomEntry& a, const RomEntry& b) { return a.displayName < b.displayName; });
    // Entries by CRC, each CRC's in table order: a later one with the size
    // of an earlier one is left out.
    std::vector<std::pair<std::uint32_t, std::size_t>> byCrc(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) byCrc[i] = {entries_[i].crc, i};
    std::sort(byCrc.begin(), byCrc.end());
    std::vector<std::size_t> duplicateOf(entries_.size(), kNone);
    for (std::size_t g = 0; g < byCrc.size();) {
      std::size_t end = g + 1;
      while (end < byCrc.size() && byCrc[end].first == byCrc[g].first) ++end;
      for (std::size_t i = g + 1; i < end; ++i) {
        for (std::size_t j = g; j < i; ++j) {
          const std::size_t a = byCrc[j].second, b = byCrc[i].second;
          if (duplicateOf[a] == kNone && entries_[a].size == entries_[b].size) {
            duplicateOf[b] = a;
            break;
          }
        }
      }
      g = end;
    }
    std::vector<RomEntry> kept;
    kept.reserve(entries_.size());
    std::vector<std::size_t> keptAt(entries_.size(), kNone);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      RomEntry& e = entries_[i];
      if (duplicateOf[i] != kNone) {
        warnings.push_back("entry " + quoted(e.displayName) + " is left out: its CRC " + base::crcText(e.crc) +
                           (e.size ? " and size are those of " : " is that of ") +
                           quoted(kept[keptAt[duplicateOf[i]]].displayName));
        continue;
      }
      keptAt[i] = kept.size();
      kept.push_back(std::move(e));
    }
    std::vector<RomEntry>().swap(entries_);
    return {RomTable(std::move(kept)), std::move(warnings)};
  }

 private:
  std::vector<RomEntry> entries_;
  std::vector<std::string> warnings_;
};

}  // namespace

DatTable datTableOf(const DatFile& dat) {
  TableBuilder builder;
  // The roms of one game lie together, each with the game's name.
  for (std::size_t first = 0; first < dat.roms.size();) {
    std::size_t end = first + 1;
    while (end < dat.roms.size() && dat.roms[end].game == dat.roms[first].game) ++end;
    builder.game(std::span<const DatRom>(dat.roms).subspan(first, end - first));
    first = end;
  }
  return builder.finish(dat);
}

DatLoad loadDatTable(platform::FileSystem& fs, const std::string& path) {
  const auto file = fs.open(path, platform::OpenMode::Read);
  if (!file) return {std::nullopt, "it cannot be opened"};
  std::uint8_t head[sizeof kZipMagic] = {};
  const bool zipped =
      platform::readFully(*file, head, sizeof head) == sizeof head && std::equal(head, head + sizeof head, kZipMagic);
  if (!file->seek(0)) return {std::nullopt, "it cannot be read"};
  if (const std::optional<std::uint64_t> size = file->size(); size && *size > kMaxDatBytes) {
    return {std::nullopt, "it is larger than " + std::to_string(kMaxDatBytes >> 20) + " MiB"};
  }

  // The DAT is read piece by piece, never held whole; a zipped one through
  // the ZIP reader.
  const archive::ZlibApi zlib;
  std::unique_ptr<archive::ZipArchive> zip;
  std::unique_ptr<archive::ZipEntryStream> entry;
  if (zipped) {
    archive::ZipFailure failure;
    zip = archive::openZip(fs, path, failure);
    if (!zip) return {std::nullopt, std::string("its ZIP archive cannot be read: ") + (failure.step ? failure.step : "")};
    std::string error;
    const std::optional<archive::ZipEntry> only = onlyFileOf(*zip, error);
    if (!only) return {std::nullopt, error};
    entry = std::make_unique<archive::ZipEntryStream>(zlib, *zip, *only);
  }
  bool readFailed = false;
  const DatInput input = [&](std::uint8_t* into, std::size_t room) {
    if (entry) {
      const std::size_t n = entry->read(into, room);
      readFailed = readFailed || entry->failed();
      return n;
    }
    const std::size_t n = file->read(into, room);
    if (n < room && file->error() != 0) readFailed = true;
    return n;
  };
  TableBuilder builder;
  const DatReadResult read = readDat(input, [&](std::span<DatRom> roms) { builder.game(roms); });
  if (readFailed) return {std::nullopt, zipped ? "the DAT in its ZIP archive cannot be unpacked" : "it cannot be read"};
  if (!read.dat) return {std::nullopt, read.error};
  DatTable table = builder.finish(*read.dat);
  if (table.table.size() == 0) return {std::nullopt, "it gives no usable entry (no rom with a CRC and a usable name)"};
  return {std::move(table), {}};
}

}  // namespace nolt::catalog
