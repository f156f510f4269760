// SPDX-License-Identifier: MIT
#include "app/run.h"

#include "app/command_words.h"
#include "app/program_home.h"
#include "app/run_sink.h"
#include "app/usage.h"
#include "catalog/database_state.h"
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

// Walks the tree for the scan, list and rename modes. The order of construction matters: the sink
// takes the engine and the session's listing log, and the scanner takes the session and the sink.
void scanTree(RunContext& ctx) {
  const base::Console& console = ctx.services.console;
  scan::ScanSession session(ctx.services, ctx.places);
  organise::RenameEngine engine(ctx.services, ctx.options, ctx.info, ctx.db, ctx.places);
  RunSink sink(ctx.options, ctx.info, *ctx.db.table, engine, session.logs.scanListing);
  scan::Scanner scanner(ctx.services, ctx.options, ctx.info, ctx.db, session, sink);

  // Loaded before the walk starts. Without zlib the run goes on and only the compressed files
  // named in the message are passed over.
  session.zlib = archive::loadZlib();
  if (!session.zlib.loaded()) std::fprintf(console.out, "zlib.dll not found, .zip and .gz are ignored\n");

  scan::reserveWorkBuffer(session.work, console);
  if (session.work.data) {
    std::fprintf(console.out, "Scanning .%c*%s\n", platform::kSeparator, ctx.info.extensionList.c_str());
    scanner.walkDirectory(".");
    if (engine.tempNamesUsed()) {
      // The walk starts from ".", so the process must be back in the start directory, wherever the
      // first pass left it. The engine is switched to its second pass before any entry reaches it
      // again.
      platform::setCurrentDirectory(ctx.places.startDir);
      engine.startSecondPass();
      scanner.walkDirectory(".", /*secondPass=*/true);
    }
    // Closed only after both passes, as either may still add lines.
    engine.closeLog(console.err);
    session.logs.close(console.err);
  } else {
    std::fprintf(console.out, "Failed to get memory buffers\n");
  }

  scan::releaseWorkBuffer(session.work);
  // Also true for a list run, because parseCommandLine sets rename for it. The reports are made
  // from ctx.db after the walk, and are written even when no work buffer could be had.
  if (ctx.options.rename) {
    catalog::writeMissList(ctx.services, ctx.places, ctx.info, ctx.db);
    catalog::writeHaveReports(ctx.services, ctx.places, ctx.options, ctx.db);
  }
}

// Puts the DAT's table in place of the built-in one, with a line on
// standard error for each entry it left out; false, after one line there,
// when it cannot be used: renaming by the wrong table would rename a whole
// collection wrongly.
bool useDat(RunContext& ctx) {
  const base::Console& console = ctx.services.console;
  const std::string path = catalog::datFilePath(ctx.places.programDir, ctx.info.datPath);
  catalog::DatLoad load = catalog::loadDatTable(*ctx.services.fs, path);
  if (!load.dat) {
    std::fprintf(console.err, "Cannot use DAT %s: %s\n", path.c_str(), load.error.c_str());
    return false;
  }
  // Standard error: in an export run standard output is the CRC file.
  for (const std::string& warning : load.dat->warnings) std::fprintf(console.err, "DAT %s: %s\n", path.c_str(), warning.c_str());
  // Moved into ctx first because load ends with this function, while the database built from the
  // table on the next line is used for the rest of the run.
  ctx.dat = std::move(load.dat);
  ctx.db = catalog::RomDatabase(ctx.dat->table);
  return true;
}

}  // namespace

// Returns 1 only when a configured DAT cannot be used; usage, conflict and help all return 0.
// Commands that do no work leave through the switch, before any configuration or database is read.
int runNoltSV(RunContext& ctx, int argc, const char* const* argv) {
  const base::Console& console = ctx.services.console;
  const CommandLine line = parseCommandLine(console.out, argc, argv);
  ctx.options = line.options;
  const base::RunOptions& o = ctx.options;
  switch (line.verdict) {
    case CommandLine::Verdict::Usage:
      printUsage(console, o);
      // No DAT has been read at this point, so these figures describe the table ctx.db started
      // with.
      catalog::printStatistics(console.out, o, *ctx.db.table);
      return 0;
    case CommandLine::Verdict::Conflict:
      printUsage(console, o);
      std::fprintf(console.err, "Cannot use more than one of 'scan', 'list' or 'rename'\n");
      std::fprintf(console.err, "and cannot mix 'sep' and 'nosep' or 'dirs' and 'inplace'\n");
      return 0;
    case CommandLine::Verdict::Help:
      printHelp(console.out);
      return 0;
    case CommandLine::Verdict::Version:
      printVersion(console.out);
      return 0;
    case CommandLine::Verdict::Run:
      break;
  }

  printBanner(console, o);
  // Taken before anything changes the current directory: text outputs, the second pass and the
  // return at the end all depend on it.
  ctx.places.startDir = platform::currentDirectory();
  const ProgramHome home = findProgramHome();
  ctx.places.programDir = home.directory;
  ctx.places.createProgramDir = home.createWhenWriting;
  catalog::readInfoConfig(ctx.services, ctx.places.programDir, ctx.info);
  // Must come after readInfoConfig, which supplies datPath, and before loadDatabaseState: useDat
  // assigns a new RomDatabase, which would throw away state loaded earlier.
  if (!ctx.info.datPath.empty() && !useDat(ctx)) return 1;
  catalog::loadDatabaseState(ctx.services, ctx.places, o, ctx.db);
  catalog::printStatistics(console.out, o, *ctx.db.table);

  // Exactly one mode is set by now, so the order of these tests does not choose between modes.
  // Scan, list and rename all end up in scanTree.
  if (o.messExport) {
    catalog::exportMessCrcFile(console.out, *ctx.db.table, o.messFullNames);
  } else if (o.audit) {
    organise::auditInfoConfig(ctx.services, o, ctx.places.programDir, ctx.info, *ctx.db.table,
                              ctx.dat ? ctx.dat->warnings : std::vector<std::string>{});
  } else {
    scanTree(ctx);
  }
  platform::setCurrentDirectory(ctx.places.startDir);
  return 0;
}

}  // namespace nolt::app
