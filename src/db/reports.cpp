/*
 * Turns the run's copy counts into reports: one function covers the entries with no known copy,
 * the other those with at least one. Both print a header with totals on the console, repeat it in
 * a text file and then walk the entries in table order; the second also writes the database file
 * and two duplicates reports in that walk. Counts are read and never changed here, so they must be
 * complete before either function is called. Files made through ReplacementFile are committed only
 * after their last entry has been written.
 */
#include "db/reports.h"

#include <array>
#include <cstdio>
#include <string>

#include "app/run_context.h"
#include "platform/platform.h"
#include "db/database_file.h"
#include "db/rom_database.h"

namespace {

using platform::File;
using platform::FileKind;
using platform::formatText;
using platform::OpenMode;

bool isHad(const RomDatabase& db, int index) { return db.knownCopies[static_cast<std::size_t>(index)] != 0; }

// Missing entries whose first matching pattern says not to list them are
// counted apart as excluded.
bool isListedMissing(const InfoConfig& info, int index) {
  // A result of 0 is the first pattern and so a real match; only a negative result means that no
  // pattern applies, and such an entry is listed.
  const int pattern = matchPattern(info, index);
  return pattern < 0 || info.patterns[static_cast<std::size_t>(pattern)].listMissing;
}

// Shifting makes the byte order independent of the host: 0x12345678 goes out as 12 34 56 78.
void putBigEndian(File& f, std::uint32_t value) {
  const unsigned char bytes[kDatabaseRecordSize] = {
      static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
      static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
  f.write(bytes, sizeof bytes);
}

// The name is copied because a string_view need not end in a null, which %s requires.
std::string duplicateLine(int index, std::int8_t copies) {
  const std::string name(displayName(index));
  return formatText("%s [%ld copies]\n", name.c_str(), static_cast<long>(copies));
}

}  // namespace

void writeMissList(RunContext& ctx) {
  int missing = 0;
  int excluded = 0;
  // Keeps the first walk's decisions, since the header needs both totals before any name can be
  // written.
  std::array<bool, kEntryCount> listed{};
  for (int i = 0; i < kEntryCount; ++i) {
    if (isHad(ctx.db, i)) continue;
    if (isListedMissing(ctx.info, i)) {
      listed[static_cast<std::size_t>(i)] = true;
      ++missing;
    } else {
      ++excluded;
    }
  }

  const std::string excludedText = excluded != 0 ? formatText(" (%d excluded)", excluded) : std::string();
  // With 20 of the 32 entries had and 2 of the other 12 excluded, this reads 10 of 30, followed by
  // the excluded count.
  const std::string header = formatText("You are missing %d of %d known %s (%s) %s%s\n\n", missing,
                                        kEntryCount - excluded, kSystemName, kProgramVersion, kImageWord,
                                        excludedText.c_str());
  std::fputs(header.c_str(), ctx.console.out);

  const auto missList = ReplacementFile::create(ctx, "SVMiss", FileKind::Text);
  if (!missList) return;
  File& f = missList->file();
  platform::printTo(f, " %s", header.c_str());
  for (int i = 0; i < kEntryCount; ++i) {
    if (listed[static_cast<std::size_t>(i)]) platform::printTo(f, "%s\n", std::string(displayName(i)).c_str());
  }
  missList->commit();
}

void writeHaveReports(RunContext& ctx) {
  int had = 0;
  for (int i = 0; i < kEntryCount; ++i) had += isHad(ctx.db, i) ? 1 : 0;
  // Nothing had: the reports and database of earlier runs stay as they are.
  if (had == 0) return;

  const auto haveList = ReplacementFile::create(ctx, "SVHave", FileKind::Text);
  // Without a have list nothing further is written, the database included.
  if (!haveList) return;
  const bool writeDatabase = !ctx.options.noDb && !ctx.keepDatabase;
  if (writeDatabase && ctx.createProgramDir) platform::makePrivateDirectories(ctx.programDir);
  // Null when the database is not wanted or cannot be created; the other reports are written all
  // the same.
  const auto database = writeDatabase ? ReplacementFile::create(ctx, kDatabaseFile, FileKind::Binary) : nullptr;
  if (ctx.keepDatabase && !ctx.options.noDb) {
    std::fprintf(ctx.console.err, "Cannot write %s%s: it could not be read, so it is kept as it is\n",
                 ctx.programDir.c_str(), kDatabaseFile);
  }

  const std::string header =
      formatText("You have %d of %d known %s (%s) %s\n\n", had, kEntryCount, kSystemName, kProgramVersion, kImageWord);
  std::fputs(header.c_str(), ctx.console.out);
  platform::printTo(haveList->file(), " %s", header.c_str());
  if (ctx.options.noDb) std::fprintf(ctx.console.out, "NODB specified, %s was not updated\n", kDatabaseFile);

  bool databaseStarted = false;
  bool allTimeOpened = false;
  bool thisRunOpened = false;
  std::unique_ptr<ReplacementFile> allTime;
  Log thisRun{"SVDupesL"};
  int duplicates = 0;
  for (int i = 0; i < kEntryCount; ++i) {
    if (!isHad(ctx.db, i)) continue;
    const auto at = static_cast<std::size_t>(i);
    platform::printTo(haveList->file(), "%s\n", std::string(displayName(i)).c_str());

    if (database) {
      File& f = database->file();
      // The magic and the format number go out once, ahead of the first CRC value: three had
      // entries make five records.
      if (!databaseStarted) {
        f.write(kDatabaseMagic, kDatabaseRecordSize);
        putBigEndian(f, kDatabaseFormat);
        databaseStarted = true;
      }
      putBigEndian(f, ctx.db.crcValues[at]);
    }

    const std::int8_t known = ctx.db.knownCopies[at];
    if (known > 1) {
      // The flag, not the pointer, records the attempt, so a failed create is not repeated for
      // later entries.
      if (!allTimeOpened) {
        allTime = ReplacementFile::create(ctx, "SVDupesG", FileKind::Text);
        allTimeOpened = true;
      }
      // Counts entries, not copies: one with 4 known copies adds 1, even if the report could not
      // be created.
      ++duplicates;
      if (allTime) platform::writeText(allTime->file(), duplicateLine(i, known));
    }

    const std::int8_t found = ctx.db.runCopies[at];
    if (found > 1) {
      if (!thisRunOpened) {
        std::fputs("Multiple copies of the following were found (this session):\n", ctx.console.out);
        // Opened once: a log that cannot be opened is not tried again.
        openLog(ctx, thisRun);
        thisRunOpened = true;
      }
      const std::string line = duplicateLine(i, found);
      std::fputs(line.c_str(), ctx.console.out);
      if (thisRun.file) appendToLog(ctx, thisRun, line);
    }
  }

  for (ReplacementFile* f : {haveList.get(), database.get(), allTime.get()}) {
    if (f) f->commit();
  }
  closeLog(thisRun, ctx.console.err);
  if (duplicates != 0) {
    std::fprintf(ctx.console.out, "%d duplicates in total were found (previous + this session)\n", duplicates);
  }
}
