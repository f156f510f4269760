// SPDX-License-Identifier: MIT
#include "app/run.h"

#include "app/command_words.h"
#include "app/run_sink.h"
#include "app/usage.h"
#include "catalog/database_state.h"
#include "catalog/fixdat.h"
#include "catalog/mess_export.h"
#include "catalog/reports.h"
#include "catalog/statistics.h"
#include "organise/audit.h"
#include "organise/rename_engine.h"
#include "platform/platform.h"
#include "scan/scan_session.h"
#include "scan/scanner.h"

namespace nolt::app {

namespace {

// A run that did nothing because its words were wrong, so that a script
// can tell it from one that did its work.
constexpr int kUsageStatus = 2;

void scanTree(RunContext& ctx) {
  const base::Console& console = ctx.services.console;
  const base::RunOptions& o = ctx.options;
  scan::ScanSession session(ctx.services, ctx.places);
  if (ctx.dat) session.tableBytes = ctx.dat->table.memoryBytes();
  organise::RenameEngine engine(ctx.services, o, ctx.info, ctx.db, ctx.places);
  RunSink sink(o, ctx.info, engine, session.logs.scanListing);
  const scan::ScanRules rules{o.mode, o.quiet, o.subdirectories, ctx.info.extensionList, ctx.info.crcKey};
  scan::Scanner scanner(ctx.services, rules, *ctx.db.table, session, sink);

  scan::reserveWorkBuffer(session.work, console);
  if (session.work.data) {
    std::fprintf(console.out, "Scanning .%c*%s\n", platform::kSeparator, ctx.info.extensionList.c_str());
    // Every path of the walk begins at the start directory; a start
    // directory that could not be told is walked as the current one.
    const std::string root = ctx.places.startDir.empty() ? std::string(".") : ctx.places.startDir;
    scanner.walk(root);
    if (engine.tempNamesUsed()) {
      engine.startSecondPass();
      scanner.walk(root, /*secondWalk=*/true);
    }
    engine.closeLog(console.err);
    session.logs.close(console.err);
  } else {
    std::fprintf(console.out, "Failed to get memory buffers\n");
  }

  scan::releaseWorkBuffer(session.work);
  if (base::writesReports(o.mode)) {
    catalog::removeStaleReportTemporaries(ctx.services, ctx.places);
    catalog::writeMissList(ctx.services, ctx.places, ctx.info, ctx.db);
    // With a DAT, a list run also gives what is missing as a DAT.
    if (ctx.dat && o.mode == base::RunMode::List)
      catalog::writeFixDat(ctx.services, ctx.places, *ctx.dat, catalog::listedMissing(ctx.info, ctx.db));
    catalog::writeHaveReports(ctx.services, ctx.places, o.noDb, ctx.db);
  }
}

// Puts the DAT's table in place of the built-in one, with a line on
// standard error for each entry it left out; false, after one line there,
// when it cannot be used: renaming by the wrong table would rename a whole
// collection wrongly.
bool useDat(RunContext& ctx) {
  const base::Console& console = ctx.services.console;
  const std::string path = catalog::datFilePath(ctx.places.home, ctx.info.datPath);
  catalog::DatLoad load = catalog::loadDatTable(*ctx.services.fs, path);
  if (!load.dat) {
    std::fprintf(console.err, "Cannot use DAT %s: %s\n", path.c_str(), load.error.c_str());
    return false;
  }
  // Standard error: in an export run standard output is the CRC file.
  for (const std::string& line : load.dat->summary()) std::fprintf(console.err, "DAT %s: %s\n", path.c_str(), line.c_str());
  ctx.dat = std::move(load.dat);
  ctx.db = catalog::RomDatabase(ctx.dat->table);
  return true;
}

}  // namespace

int runNoltSV(RunContext& ctx, int argc, const char* const* argv) {
  const base::Console& console = ctx.services.console;
  const CommandLine line = parseCommandLine(console.out, argc, argv);
  switch (line.verdict) {
    case CommandLine::Verdict::Usage:
      printUsage(console, line.words.version);
      if (!line.words.messExport) catalog::printStatistics(console.out, *ctx.db.table);
      return kUsageStatus;
    case CommandLine::Verdict::Conflict:
      printUsage(console, line.words.version);
      std::fprintf(console.err, "Cannot use more than one of 'scan', 'list' or 'rename'\n");
      std::fprintf(console.err, "and cannot mix 'sep' and 'nosep' or 'dirs' and 'inplace'\n");
      return kUsageStatus;
    case CommandLine::Verdict::Help:
      printHelp(console.out);
      return 0;
    case CommandLine::Verdict::Version:
      printVersion(console.out);
      return 0;
    case CommandLine::Verdict::Run:
      break;
  }

  ctx.options = line.options;
  const base::RunOptions& o = ctx.options;
  const bool exportRun = o.mode == base::RunMode::MessExport;
  printBanner(console, o.mode == base::RunMode::Version);
  // In an export run standard output is the CRC file alone: what the run
  // says about its configuration and its record goes to standard error.
  base::Services beforeWork = ctx.services;
  if (exportRun) beforeWork.console.out = console.err;
  catalog::readInfoConfig(beforeWork, ctx.places.home, ctx.info);
  if (!ctx.info.datPath.empty() && !useDat(ctx)) return 1;
  catalog::loadDatabaseState(beforeWork, ctx.places, {o.noDb, o.quiet, exportRun}, ctx.db);
  if (!exportRun) catalog::printStatistics(console.out, *ctx.db.table);

  switch (o.mode) {
    case base::RunMode::MessExport:
      catalog::exportMessCrcFile(console.out, *ctx.db.table, o.messFullNames);
      break;
    case base::RunMode::Audit:
      organise::auditInfoConfig(ctx.services, o.audit, ctx.places.home, ctx.info, *ctx.db.table,
                                ctx.dat ? &*ctx.dat : nullptr);
      break;
    default:
      scanTree(ctx);
      break;
  }
  return 0;
}

}  // namespace nolt::app
