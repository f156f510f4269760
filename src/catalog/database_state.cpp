// SPDX-License-Identifier: MIT
#include "catalog/database_state.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "base/byte_order.h"
#include "base/system.h"
#include "catalog/database_file.h"
#include "platform/platform.h"

namespace nolt::catalog {

namespace {

constexpr const char* kHaveList = "SVHave";

// Have-list lines are read 199 characters at a time; a longer line arrives
// in pieces and each piece is judged as a line of its own.
constexpr std::size_t kHaveLinePiece = 199;

int findByValue(const RomTable& table, std::uint32_t value, int from) {
  for (int i = from; i < table.size(); ++i) {
    if (table.crc(i) == value) return i;
  }
  return -1;
}

// Header and empty lines begin with a blank or a control byte; bytes of
// 0x80 and above never begin a display name either.
bool skippedHaveLine(std::string_view line) {
  if (line.size() <= 2) return true;
  const auto first = static_cast<unsigned char>(line.front());
  return first <= 0x20 || first >= 0x80;
}

std::string_view withoutLineEnd(std::string_view line) {
  if (!line.empty() && line.back() == '\n') {
    line.remove_suffix(1);
    // A list carried over from a system that ends lines with CR LF.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  }
  return line;
}

}  // namespace

void loadDatabaseState(const base::Services& services, const base::OutputPlaces& places, const RecordReading& how,
                       RomDatabase& db) {
  resetEntryState(db);
  if (readDatabaseFile(services, places, how, db)) {
    if (!how.quiet && !how.exportRun) {
      std::fprintf(services.console.out, "Found %s.db, Ignoring %s\n", base::kProgramName, kHaveList);
    }
    readImageRecord(services, places, db);
    return;
  }
  readHaveList(services, places, db);
}

bool readDatabaseFile(const base::Services& services, const base::OutputPlaces& places, const RecordReading& how,
                      RomDatabase& db) {
  if (how.noDb) {
    if (!how.quiet) std::fprintf(services.console.out, "NODB specified, ignoring %s\n", kDatabaseFile);
    return false;
  }
  const base::FilePlaces file = base::homeFilePlaces(places, kDatabaseFile);
  // A database that exists but cannot be read whole is kept as it is (this
  // run's images alone would replace every earlier record), and the run
  // goes on as without one.
  const auto unreadable = [&] {
    // kept on purpose: said under quiet too.
    std::fprintf(services.console.out, "Unable to open %s\n", kDatabaseFile);
    if (services.fs->fileLength(file.usual) > 0) db.keepDatabase = true;
    resetEntryState(db);
    db.carriedRecords.clear();
    return false;
  };
  const auto f = base::openPlacedFile(services, file, platform::OpenMode::Read, platform::FileKind::Binary);
  if (!f) return unreadable();

  std::array<std::uint8_t, kDatabaseRecordSize> bytes{};
  const auto readRecord = [&] { return platform::readFully(*f, bytes.data(), bytes.size()) == bytes.size(); };
  if (!readRecord() || std::memcmp(bytes.data(), kDatabaseMagic, bytes.size()) != 0) {
    return f->error() != 0 ? unreadable() : false;
  }
  // kept on purpose: only the format word's last byte is checked.
  if (!readRecord() || bytes[3] != (kDatabaseFormat & 0xFF)) return f->error() != 0 ? unreadable() : false;

  // Records come in table order, so each search starts at the last match;
  // a record out of order is found by a second search from the top.
  int searchStart = 0;
  while (readRecord()) {
    const std::uint32_t value = base::loadBe32(bytes.data());
    int found = -1;
    if (db.table->holdsCrc(value)) {
      found = findByValue(*db.table, value, searchStart);
      if (found < 0) found = findByValue(*db.table, value, 0);
    }
    if (found >= 0) {
      db.knownCopies[static_cast<std::size_t>(found)] = 1;
      searchStart = found;
    } else {
      db.carriedRecords.push_back(value);
      searchStart = 0;
    }
  }
  if (f->error() != 0) return unreadable();
  return true;
}

bool recordShowsEntry(const RomTable& table, int index, const HadImage& image) {
  if (image.crc != table.crc(index)) return false;
  const std::optional<std::uint64_t> size = table.imageSize(index);
  if (size && *size != image.size) return false;
  const base::Digest hash = table.hash(index);
  return !hash.given() || !image.hash.given() || hash.kind != image.hash.kind || hash == image.hash;
}

void readImageRecord(const base::Services& services, const base::OutputPlaces& places, RomDatabase& db) {
  const RomTable& table = *db.table;
  std::vector<HadImage> images;
  const RecordState state = readRecord(services, places, images);
  if (state != RecordState::Read) {
    db.keepRecord = state == RecordState::Unreadable;
    // The built-in table gives neither sizes nor hashes: there NoltSV.db
    // tells all the record could.
    if (table.sizesGiven().empty() && !table.anyHash()) return;
    const char* why = state == RecordState::Missing  ? "is missing"
                      : state == RecordState::Damaged ? "is damaged"
                                                      : "cannot be read (it is kept as it is)";
    std::fprintf(services.console.err, "%s%s %s: earlier runs' images are taken from %s, by their CRCs alone\n",
                 places.home.c_str(), kRecordFile, why, kDatabaseFile);
    return;
  }
  // The record decides for every CRC it knows; NoltSV.db's value of a CRC
  // that then marks nothing is carried over as it stands.
  std::vector<std::size_t> byCrc(images.size());
  for (std::size_t i = 0; i < byCrc.size(); ++i) byCrc[i] = i;
  std::sort(byCrc.begin(), byCrc.end(), [&](std::size_t a, std::size_t b) { return images[a].crc < images[b].crc; });
  std::vector<std::uint32_t> unmarked;
  const std::string startKey = platform::nameKey(places.startDir);
  for (int e = 0; e < table.size(); ++e) {
    const std::uint32_t crc = table.crc(e);
    auto at = std::lower_bound(byCrc.begin(), byCrc.end(), crc,
                               [&](std::size_t i, std::uint32_t value) { return images[i].crc < value; });
    if (at == byCrc.end() || images[*at].crc != crc) continue;
    // Copies seen before where this run starts are the ones it meets
    // again: only those seen elsewhere are previous copies.
    bool here = false, elsewhere = false;
    for (; at != byCrc.end() && images[*at].crc == crc && !elsewhere; ++at) {
      if (!recordShowsEntry(table, e, images[*at])) continue;
      (platform::nameKey(images[*at].startDir) == startKey ? here : elsewhere) = true;
    }
    std::int8_t& known = db.knownCopies[static_cast<std::size_t>(e)];
    if (known != 0 && !here && !elsewhere) unmarked.push_back(crc);
    known = elsewhere ? 1 : 0;
    db.hadHereOnly[static_cast<std::size_t>(e)] = here && !elsewhere;
  }
  std::vector<std::uint32_t> marked;
  for (int e = 0; e < table.size(); ++e) {
    const auto at = static_cast<std::size_t>(e);
    if (db.knownCopies[at] != 0 || db.hadHereOnly[at]) marked.push_back(table.crc(e));
  }
  std::sort(marked.begin(), marked.end());
  std::sort(unmarked.begin(), unmarked.end());
  unmarked.erase(std::unique(unmarked.begin(), unmarked.end()), unmarked.end());
  for (const std::uint32_t crc : unmarked) {
    if (!std::binary_search(marked.begin(), marked.end(), crc)) db.carriedRecords.push_back(crc);
  }
  db.earlierImages = std::move(images);
}

void readHaveList(const base::Services& services, const base::OutputPlaces& places, RomDatabase& db) {
  const auto f = base::openPlacedFile(services, base::textFilePlaces(places, kHaveList), platform::OpenMode::Read,
                                      platform::FileKind::Text);
  if (!f) return;

  // kept on purpose: the list is written in table order, and the search
  // only ever moves forward.
  int searchStart = 0;
  platform::LineReader lines(*f);
  std::string piece;
  while (lines.next(piece, kHaveLinePiece)) {
    // The line is the text up to its first NUL, as a C string holds it.
    const std::string_view line(piece.c_str());
    if (skippedHaveLine(line)) continue;
    const std::string_view name = withoutLineEnd(line);
    for (int i = searchStart; i < db.table->size(); ++i) {
      if (db.table->displayName(i) == name) {
        db.knownCopies[static_cast<std::size_t>(i)] = 1;
        searchStart = i;
        break;
      }
    }
  }
}

}  // namespace nolt::catalog
