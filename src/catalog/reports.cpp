// SPDX-License-Identifier: MIT
#include "catalog/reports.h"

#include <cstdio>
#include <string>
#include <vector>

#include "base/byte_order.h"
#include "base/system.h"
#include "catalog/database_file.h"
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

// The known count takes in marks from earlier runs as well as copies found in this one, so an
// entry can be had without turning up this time. The index is not range-checked here and must lie
// within the table.
bool isHad(const RomDatabase& db, int index) { return db.knownCopies[static_cast<std::size_t>(index)] != 0; }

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

}  // namespace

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

// One pass over the had entries feeds the have list, the database and both duplicates reports, so
// all of them follow table order. The files are committed only after that pass and the carried
// records are done.
void writeHaveReports(const base::Services& services, const base::OutputPlaces& places,
                      const base::RunOptions& options, const RomDatabase& db) {
  const RomTable& table = *db.table;
  int had = 0;
  for (int i = 0; i < table.size(); ++i) had += isHad(db, i) ? 1 : 0;
  // Nothing had: the reports and database of earlier runs stay as they are.
  if (had == 0) return;

  const auto haveList = ReplacementFile::create(services, base::textFilePlaces(places, "SVHave"), FileKind::Text);
  if (!haveList) return;
  // Either condition leaves database null further down, and each has its own message; the have
  // list is written regardless.
  const bool writeDatabase = !options.noDb && !db.keepDatabase;
  // A home the program makes for itself is one the user may not know is
  // missing: when it cannot be made or written in, the run says why.
  int homeError = 0;
  if (writeDatabase && places.createProgramDir) {
    homeError = platform::makePrivateDirectories(places.programDir);
    if (homeError != 0) {
      std::fprintf(services.console.err, "Cannot write %s%s: %s\n", places.programDir.c_str(), kDatabaseFile,
                   platform::errorText(homeError).c_str());
    }
  }
  const auto database =
      writeDatabase && homeError == 0
          ? ReplacementFile::create(services, base::homeFilePlaces(places, kDatabaseFile), FileKind::Binary)
          : nullptr;
  if (db.keepDatabase && !options.noDb) {
    std::fprintf(services.console.err, "Cannot write %s%s: it could not be read, so it is kept as it is\n",
                 places.programDir.c_str(), kDatabaseFile);
  }

  const std::string header =
      formatText("You have %d of %d known %s (%s) %s\n\n", had, table.size(), kSystemName, kProgramVersion, kImageWord);
  std::fputs(header.c_str(), services.console.out);
  // The leading blank marks the header for the have-list reader, which skips lines whose first
  // byte is 0x20 or below.
  platform::printTo(haveList->file(), " %s", header.c_str());
  if (options.noDb) std::fprintf(services.console.out, "NODB specified, %s was not updated\n", kDatabaseFile);

  bool databaseStarted = false;
  bool allTimeOpened = false;
  bool thisRunOpened = false;
  std::unique_ptr<ReplacementFile> allTime;
  base::Log thisRun("SVDupesL", services, places);
  int duplicates = 0;
  for (int i = 0; i < table.size(); ++i) {
    if (!isHad(db, i)) continue;
    const auto at = static_cast<std::size_t>(i);
    // The line must be the bare display name, in table order: the have-list reader compares whole
    // lines and only searches forward.
    platform::printTo(haveList->file(), "%s\n", std::string(table.displayName(i)).c_str());

    if (database) {
      File& f = database->file();
      if (!databaseStarted) {
        // The magic and the format number, one record each, must come before the first CRC, as the
        // reader checks them in that order before it takes any entry.
        f.write(kDatabaseMagic, kDatabaseRecordSize);
        putBigEndian(f, kDatabaseFormat);
        databaseStarted = true;
      }
      putBigEndian(f, db.crcValues[at]);
    }

    const std::int8_t known = db.knownCopies[at];
    if (known > 1) {
      // The flag, not the pointer, says whether creation was tried: after a failure allTime stays
      // null, and later duplicates do not try again.
      if (!allTimeOpened) {
        allTime = ReplacementFile::create(services, base::textFilePlaces(places, "SVDupesG"), FileKind::Text);
        allTimeOpened = true;
      }
      // Counts entries, not copies, and does so even without a file: an entry with five copies
      // adds one to the closing total.
      ++duplicates;
      if (allTime) platform::writeText(allTime->file(), duplicateLine(table, i, known));
    }

    // Judged apart from the known count: an entry with a known count of 2 but found once in this
    // run goes into SVDupesG and not into the session list.
    const std::int8_t found = db.runCopies[at];
    if (found > 1) {
      if (!thisRunOpened) {
        std::fputs("Multiple copies of the following were found (this session):\n", services.console.out);
        // Opened once: a log that cannot be opened is not tried again.
        thisRun.open();
        thisRunOpened = true;
      }
      const std::string line = duplicateLine(table, i, found);
      std::fputs(line.c_str(), services.console.out);
      if (thisRun.isOpen()) thisRun.append(line);
    }
  }

  // Records of entries another table has are kept, so that no switch of
  // tables loses what earlier runs found.
  if (database && databaseStarted) {
    for (const std::uint32_t value : db.carriedRecords) putBigEndian(database->file(), value);
  }
  for (ReplacementFile* f : {haveList.get(), database.get(), allTime.get()}) {
    if (f) f->commit();
  }
  thisRun.close(services.console.err);
  if (duplicates != 0) {
    std::fprintf(services.console.out, "%d duplicates in total were found (previous + this session)\n", duplicates);
  }
}

}  // namespace nolt::catalog
