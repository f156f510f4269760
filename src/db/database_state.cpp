#include "db/database_state.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "app/run_context.h"
#include "db/database_file.h"
#include "db/rom_database.h"

namespace {

constexpr const char* kHaveList = "SVHave";

// Have-list lines are read 199 characters at a time; a longer line arrives
// in pieces and each piece is judged as a line of its own.
constexpr std::size_t kHaveLinePiece = 199;

std::uint32_t bigEndian(const unsigned char* b) {
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | std::uint32_t{b[3]};
}

int findByValue(const RomDatabase& db, std::uint32_t value, int from) {
  for (int i = from; i < kEntryCount; ++i) {
    if (db.crcValues[static_cast<std::size_t>(i)] == value) return i;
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

bool loadDatabaseState(RunContext& ctx) {
  resetEntryState(ctx.db);
  if (readDatabaseFile(ctx)) {
    if (!ctx.options.quiet && !ctx.options.messExport) {
      std::fprintf(ctx.console.out, "Found %s.db, Ignoring %s\n", kProgramName, kHaveList);
    }
    return true;
  }
  readHaveList(ctx);
  return true;
}

bool readDatabaseFile(RunContext& ctx) {
  if (ctx.options.noDb) {
    if (!ctx.options.quiet) std::fprintf(ctx.console.out, "NODB specified, ignoring %s\n", kDatabaseFile);
    return false;
  }
  const auto f = openOutputFile(ctx, kDatabaseFile, platform::OpenMode::Read, platform::FileKind::Binary);
  if (!f) {
    std::fprintf(ctx.console.out, "Unable to open %s\n", kDatabaseFile);
    if (ctx.fs->fileLength(ctx.programDir + kDatabaseFile) > 0) ctx.keepDatabase = true;
    return false;
  }

  std::array<unsigned char, kDatabaseRecordSize> bytes{};
  const auto readRecord = [&] { return platform::readFully(*f, bytes.data(), bytes.size()) == bytes.size(); };
  if (!readRecord() || std::memcmp(bytes.data(), kDatabaseMagic, bytes.size()) != 0) return false;
  if (!readRecord() || bytes[3] != (kDatabaseFormat & 0xFF)) return false;

  // Records come in table order, so each search starts at the last match;
  // a record out of order is found by a second search from the top.
  int searchStart = 0;
  while (readRecord()) {
    const std::uint32_t value = bigEndian(bytes.data());
    int found = findByValue(ctx.db, value, searchStart);
    if (found < 0) found = findByValue(ctx.db, value, 0);
    if (found >= 0) {
      ctx.db.knownCopies[static_cast<std::size_t>(found)] = 1;
      searchStart = found;
    } else {
      searchStart = 0;
    }
  }
  return true;
}

void readHaveList(RunContext& ctx) {
  const auto f = openOutputFile(ctx, kHaveList, platform::OpenMode::Read, platform::FileKind::Text);
  if (!f) return;

  // The list is written in table order; the search only ever moves forward.
  int searchStart = 0;
  platform::LineReader lines(*f);
  std::string piece;
  while (lines.next(piece, kHaveLinePiece)) {
    // The line is the text up to its first NUL, as a C string holds it.
    const std::string_view line(piece.c_str());
    if (skippedHaveLine(line)) continue;
    const std::string_view name = withoutLineEnd(line);
    for (int i = searchStart; i < kEntryCount; ++i) {
      if (displayName(i) == name) {
        ctx.db.knownCopies[static_cast<std::size_t>(i)] = 1;
        searchStart = i;
        break;
      }
    }
  }
}
