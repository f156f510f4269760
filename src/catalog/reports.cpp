// SPDX-License-Identifier: MIT
#include "catalog/reports.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/byte_order.h"
#include "base/system.h"
#include "catalog/database_file.h"
#include "catalog/fixdat.h"
#include "catalog/record_file.h"
#include "platform/platform.h"

namespace nolt::catalog {

namespace {

using base::kImageWord;
using base::kProgramVersion;
using base::kSystemName;
using base::ReplacementFile;

using platform::File;
using platform::FileKind;
using platform::formatText;
using platform::OpenMode;

bool isHad(const RomDatabase& db, int index) {
  const auto at = static_cast<std::size_t>(index);
  return db.knownCopies[at] != 0 || db.hadHereOnly[at];
}

// Missing entries whose first matching pattern says not to list them are
// counted apart as excluded.
bool isListedMissing(const InfoConfig& info, const RomTable& table, int index) {
  // An entry that no pattern matches (-1) is listed; the test for a negative index must come
  // first, since it would not be a valid position in patterns.
  const int pattern = matchPattern(info, table, index);
  return pattern < 0 || info.patterns[static_cast<std::size_t>(pattern)].listMissing;
}

// Writes one database record, high byte first on every platform: 0x0a3db285 goes out as the bytes
// 0a 3d b2 85.
void putBigEndian(File& f, std::uint32_t value) {
  std::uint8_t bytes[kDatabaseRecordSize];
  base::storeBe32(bytes, value);
  f.write(bytes, sizeof bytes);
}

// Copy counts stop at 127 in countCopy, so a line saying 127 copies can stand for more. The name
// is copied into a string because %s needs the closing NUL that a view does not promise.
std::string duplicateLine(const RomTable& table, int index, std::int8_t copies) {
  const std::string name(table.displayName(index));
  return formatText("%s [%ld copies]\n", name.c_str(), static_cast<long>(copies));
}

// The have list: the header line, then the name of every entry had.
void writeHaveList(File& f, const RomDatabase& db, const std::string& header) {
  const RomTable& table = *db.table;
  platform::printTo(f, " %s", header.c_str());
  for (int i = 0; i < table.size(); ++i) {
    if (isHad(db, i)) platform::printTo(f, "%s\n", std::string(table.displayName(i)).c_str());
  }
}

// NoltSV.db: the CRC of every entry had, in table order, then the records
// of entries another table has, so that no switch of tables loses what
// earlier runs found.
void writeDatabase(File& f, const RomDatabase& db) {
  f.write(kDatabaseMagic, kDatabaseRecordSize);
  putBigEndian(f, kDatabaseFormat);
  std::vector<std::uint32_t> had;
  for (int i = 0; i < db.table->size(); ++i) {
    if (isHad(db, i)) {
      putBigEndian(f, db.table->crc(i));
      had.push_back(db.table->crc(i));
    }
  }
  std::sort(had.begin(), had.end());
  // A carried value that an entry had in this run is written once.
  for (const std::uint32_t value : db.carriedRecords)
    if (!std::binary_search(had.begin(), had.end(), value)) putBigEndian(f, value);
}

// The record of images had: earlier runs' lines, with this run's images in
// place of those of the same image and start directory.
std::vector<HadImage> recordAfter(const RomDatabase& db, const std::string& startDir) {
  std::vector<HadImage> found;
  for (const auto& [key, copies] : db.seen)
    found.push_back({key.crc, key.size, key.hash, static_cast<std::uint32_t>(copies), db.table->identity(), startDir});
  return mergedRecord(db.earlierImages, found);
}

// A new NoltSV.db, in a home the program makes for itself when it must.
// Such a home is one the user may not know is missing: when it cannot be
// made or written in, the run says why.
std::unique_ptr<ReplacementFile> createDatabase(const base::Services& services, const base::OutputPlaces& places) {
  if (places.createHome) {
    if (const int error = platform::makePrivateDirectories(places.home)) {
      std::fprintf(services.console.err, "Cannot write %s%s: %s\n", places.home.c_str(), kDatabaseFile,
                   platform::errorText(error).c_str());
      return nullptr;
    }
  }
  return ReplacementFile::create(services, base::homeFilePlaces(places, kDatabaseFile), FileKind::Binary);
}

// SVDupesG: every entry with more than one copy known, earlier runs
// included. The count of such entries, also when the file cannot be made.
int writeAllTimeDupes(const base::Services& services, const base::OutputPlaces& places, const RomDatabase& db,
                      std::unique_ptr<ReplacementFile>& file) {
  int duplicates = 0;
  for (int i = 0; i < db.table->size(); ++i) {
    const std::int8_t known = db.knownCopies[static_cast<std::size_t>(i)];
    if (known <= 1) continue;
    if (duplicates++ == 0) file = ReplacementFile::create(services, base::textFilePlaces(places, "SVDupesG"), FileKind::Text);
    if (file) platform::writeText(file->file(), duplicateLine(*db.table, i, known));
  }
  return duplicates;
}

// SVDupesL, appended to, and the console: every entry found more than once
// in this run.
void writeThisRunDupes(const base::Services& services, const base::OutputPlaces& places, const RomDatabase& db) {
  base::Log log("SVDupesL", services, places);
  bool started = false;
  for (int i = 0; i < db.table->size(); ++i) {
    const std::int8_t found = db.runCopies[static_cast<std::size_t>(i)];
    if (found <= 1) continue;
    if (!started) {
      std::fputs("Multiple copies of the following were found (this session):\n", services.console.out);
      // Opened once: a log that cannot be opened is not tried again.
      log.open();
      started = true;
    }
    const std::string line = duplicateLine(*db.table, i, found);
    std::fputs(line.c_str(), services.console.out);
    if (log.isOpen()) log.append(line);
  }
  log.close(services.console.err);
}

}  // namespace

void removeStaleReportTemporaries(const base::Services& services, const base::OutputPlaces& places) {
  std::vector<base::FilePlaces> files{base::homeFilePlaces(places, kDatabaseFile),
                                      base::homeFilePlaces(places, kRecordFile),
                                      base::startFilePlaces(places, kFixDatFile)};
  for (const char* report : {"SVMiss", "SVHave", "SVDupesG"}) files.push_back(base::textFilePlaces(places, report));
  base::removeStaleTemporaries(services, files);
}

std::vector<int> listedMissing(const InfoConfig& info, const RomDatabase& db) {
  std::vector<int> listed;
  for (int i = 0; i < db.table->size(); ++i) {
    if (!isHad(db, i) && isListedMissing(info, *db.table, i)) listed.push_back(i);
  }
  return listed;
}

// Works in two passes because the header, with its totals, comes before the names. The first pass
// counts and remembers in listed which entries to print, so the patterns are matched once per
// missing entry; the second prints them in table order. The header reaches the console even when
// the file cannot be created.
void writeMissList(const base::Services& services, const base::OutputPlaces& places, const InfoConfig& info,
                   const RomDatabase& db) {
  const RomTable& table = *db.table;
  int missing = 0;
  int excluded = 0;
  std::vector<bool> listed(static_cast<std::size_t>(table.size()));
  for (int i = 0; i < table.size(); ++i) {
    if (isHad(db, i)) continue;
    if (isListedMissing(info, table, i)) {
      listed[static_cast<std::size_t>(i)] = true;
      ++missing;
    } else {
      ++excluded;
    }
  }

  const std::string excludedText = excluded != 0 ? formatText(" (%d excluded)", excluded) : std::string();
  // Excluded entries leave the total as well as the missing count. With 32 entries, 10 had and 2
  // excluded, it reads 20 of 30, followed by "(2 excluded)".
  const std::string header = formatText("You are missing %d of %d known %s (%s) %s%s\n\n", missing,
                                        table.size() - excluded, kSystemName, kProgramVersion, kImageWord,
                                        excludedText.c_str());
  std::fputs(header.c_str(), services.console.out);

  const auto missList = ReplacementFile::create(services, base::textFilePlaces(places, "SVMiss"), FileKind::Text);
  if (!missList) return;
  File& f = missList->file();
  platform::printTo(f, " %s", header.c_str());
  for (int i = 0; i < table.size(); ++i) {
    if (listed[static_cast<std::size_t>(i)]) platform::printTo(f, "%s\n", std::string(table.displayName(i)).c_str());
  }
  missList->commit();
}

void writeHaveReports(const base::Services& services, const base::OutputPlaces& places, bool noDb,
                      const RomDatabase& db) {
  const RomTable& table = *db.table;
  int had = 0;
  for (int i = 0; i < table.size(); ++i) had += isHad(db, i) ? 1 : 0;
  // Nothing had: the reports and database of earlier runs stay as they are.
  if (had == 0) return;

  const auto haveList = ReplacementFile::create(services, base::textFilePlaces(places, "SVHave"), FileKind::Text);
  if (!haveList) return;
  const auto database = !noDb && !db.keepDatabase ? createDatabase(services, places) : nullptr;
  if (db.keepDatabase && !noDb) {
    std::fprintf(services.console.err, "Cannot write %s%s: it could not be read, so it is kept as it is\n",
                 places.home.c_str(), kDatabaseFile);
  }

  const std::string header =
      formatText("You have %d of %d known %s (%s) %s\n\n", had, table.size(), kSystemName, kProgramVersion, kImageWord);
  std::fputs(header.c_str(), services.console.out);
  if (noDb) std::fprintf(services.console.out, "NODB specified, %s was not updated\n", kDatabaseFile);

  writeHaveList(haveList->file(), db, header);
  if (database) writeDatabase(database->file(), db);
  // The record goes with NoltSV.db, in the home it was made in.
  const auto record = database && !db.keepRecord ? createRecord(services, places, recordAfter(db, places.startDir)) : nullptr;
  std::unique_ptr<ReplacementFile> allTime;
  const int duplicates = writeAllTimeDupes(services, places, db, allTime);
  writeThisRunDupes(services, places, db);
  for (ReplacementFile* f : {haveList.get(), database.get(), record.get(), allTime.get()}) {
    if (f) f->commit();
  }
  if (duplicates != 0) {
    std::fprintf(services.console.out, "%d duplicates in total were found (previous + this session)\n", duplicates);
  }
}

}  // namespace nolt::catalog
