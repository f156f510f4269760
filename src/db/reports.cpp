#include "db/reports.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "app/run_context.h"
#include "db/rom_database.h"

namespace {

constexpr const char* kDatabaseFile = "NoltSV.db";

// printf into a string of whatever length it needs.
[[gnu::format(printf, 1, 2)]] std::string formatText(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

bool isHad(const RomDatabase& db, int index) { return db.knownCopies[static_cast<std::size_t>(index)] != 0; }

// Missing entries whose first matching pattern says not to list them are
// counted apart as excluded.
bool isListedMissing(const InfoConfig& info, int index) {
  const int pattern = matchPattern(info, index);
  return pattern < 0 || info.patterns[static_cast<std::size_t>(pattern)].listMissing;
}

void putBigEndian(std::FILE* f, std::uint32_t value) {
  const unsigned char bytes[4] = {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
                                  static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
  std::fwrite(bytes, 1, sizeof bytes, f);
}

void writeDuplicateLine(std::FILE* f, int index, std::int8_t copies) {
  const std::string name(displayName(index));
  std::fprintf(f, "%s [%ld copies]\n", name.c_str(), static_cast<long>(copies));
}

}  // namespace

void writeMissList(RunContext& ctx) {
  int missing = 0;
  int excluded = 0;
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
  const std::string header = formatText("You are missing %d of %d known %s (%s) %s%s\n\n", missing,
                                        kEntryCount - excluded, kSystemName, kProgramVersion, kImageWord,
                                        excludedText.c_str());
  std::fputs(header.c_str(), ctx.console.out);

  std::FILE* f = openOutputFile(ctx, "SVMiss", "w");
  if (!f) return;
  std::fprintf(f, " %s", header.c_str());
  for (int i = 0; i < kEntryCount; ++i) {
    if (listed[static_cast<std::size_t>(i)]) std::fprintf(f, "%s\n", std::string(displayName(i)).c_str());
  }
  std::fclose(f);
}

void writeHaveReports(RunContext& ctx) {
  int had = 0;
  for (int i = 0; i < kEntryCount; ++i) had += isHad(ctx.db, i) ? 1 : 0;
  // Nothing had: the reports and database of earlier runs stay as they are.
  if (had == 0) return;

  std::FILE* haveList = openOutputFile(ctx, "SVHave", "w");
  if (!haveList) return;
  std::FILE* database = ctx.options.noDb ? nullptr : openOutputFile(ctx, kDatabaseFile, "wb");

  const std::string header =
      formatText("You have %d of %d known %s (%s) %s\n\n", had, kEntryCount, kSystemName, kProgramVersion, kImageWord);
  std::fputs(header.c_str(), ctx.console.out);
  std::fprintf(haveList, " %s", header.c_str());
  if (ctx.options.noDb) std::fprintf(ctx.console.out, "NODB specified, %s was not updated\n", kDatabaseFile);

  bool databaseStarted = false;
  bool allTimeOpened = false;
  bool thisRunOpened = false;
  std::FILE* allTime = nullptr;
  std::FILE* thisRun = nullptr;
  int duplicates = 0;
  for (int i = 0; i < kEntryCount; ++i) {
    if (!isHad(ctx.db, i)) continue;
    const auto at = static_cast<std::size_t>(i);
    std::fprintf(haveList, "%s\n", std::string(displayName(i)).c_str());

    if (database) {
      if (!databaseStarted) {
        std::fwrite("NOLT", 1, 4, database);
        putBigEndian(database, 32);
        databaseStarted = true;
      }
      putBigEndian(database, ctx.db.crcValues[at]);
    }

    const std::int8_t known = ctx.db.knownCopies[at];
    if (known > 1) {
      if (!allTimeOpened) {
        allTime = openOutputFile(ctx, "SVDupesG", "w");
        allTimeOpened = true;
      }
      ++duplicates;
      if (allTime) writeDuplicateLine(allTime, i, known);
    }

    const std::int8_t found = ctx.db.runCopies[at];
    if (found > 1) {
      if (!thisRunOpened) {
        std::fputs("Multiple copies of the following were found (this session):\n", ctx.console.out);
        thisRun = openOutputFile(ctx, "SVDupesL", "a");
        thisRunOpened = true;
      }
      writeDuplicateLine(ctx.console.out, i, found);
      if (thisRun) writeDuplicateLine(thisRun, i, found);
    }
  }

  std::fclose(haveList);
  if (database) std::fclose(database);
  if (allTime) std::fclose(allTime);
  if (thisRun) std::fclose(thisRun);
  if (duplicates != 0) {
    std::fprintf(ctx.console.out, "%d duplicates in total were found (previous + this session)\n", duplicates);
  }
}
