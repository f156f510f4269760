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
#include "organise/journal.h"
#include "organise/journaled_file_system.h"
#include "organise/plan_file_system.h"
#include "organise/plan_steps.h"
#include "organise/rename_engine.h"
#include "organise/undo.h"
#include "platform/platform.h"
#include "scan/scan_session.h"
#include "scan/scanner.h"

namespace nolt::app {

namespace {

// A run that did nothing because its words were wrong, so that a script
// can tell it from one that did its work.
constexpr int kUsageStatus = 2;

// A plan's standard output holds its steps alone: the run's own messages
// go to a stream that keeps nothing, for as long as the run lasts.
class PlanConsole {
 public:
  explicit PlanConsole(base::Console& console) : console_(console), out_(console.out) {
    discard_ = platform::openDiscardingStream();
    if (discard_) console_.out = discard_;
  }
  ~PlanConsole() {
    console_.out = out_;
    if (discard_) std::fclose(discard_);
  }
  PlanConsole(const PlanConsole&) = delete;
  PlanConsole& operator=(const PlanConsole&) = delete;
  std::FILE* steps() const { return out_; }

 private:
  base::Console& console_;
  std::FILE* out_;
  std::FILE* discard_ = nullptr;
};

void scanTree(RunContext& ctx, std::FILE* planOut) {
  const base::RunOptions& o = ctx.options;
  // The file system the run works on: in a plan, a view that changes
  // nothing; in a run that changes the tree, the journal's over the
  // system's; otherwise the system's.
  base::Services services = ctx.services;
  std::optional<organise::PlanSteps> plan;
  std::optional<organise::PlanFileSystem> view;
  std::unique_ptr<organise::JournalWriter> journal;
  std::optional<organise::JournaledFileSystem> journaled;
  if (o.plan) {
    plan.emplace(planOut, ctx.places.startDir);
    view.emplace(*services.fs, &*plan);
    services.fs = &*view;
  } else if (base::changesTree(o.mode)) {
    const std::vector<organise::GuardedFile> guarded = organise::guardedFiles(ctx.places.startDir, ctx.places.home);
    journal = organise::JournalWriter::create(services, ctx.places.home, ctx.places.createHome,
                                              {organise::Journal::Kind::Run, ctx.places.startDir, ctx.words, {}, guarded});
    if (journal) {
      journaled.emplace(*services.fs, *journal, guarded, ctx.places.startDir, services.console.err);
      services.fs = &*journaled;
    }
  }

  const base::Console& console = services.console;
  scan::ScanSession session(services, ctx.places);
  if (ctx.dat) session.tableBytes = ctx.dat->table.memoryBytes();
  organise::RenameEngine engine(services, o, ctx.info, ctx.db, ctx.places, plan ? &*plan : nullptr);
  RunSink sink(o, ctx.info, engine, session.logs.scanListing, plan ? &*plan : nullptr);
  const scan::ScanRules rules{o.mode, o.quiet, o.subdirectories, ctx.info.extensionList, ctx.info.crcKey, o.zip};
  scan::Scanner scanner(services, rules, *ctx.db.table, session, sink);

  scan::reserveWorkBuffer(session.work, console);
  if (session.work.data) {
    std::fprintf(console.out, "Scanning .%c*%s\n", platform::kSeparator, ctx.info.extensionList.c_str());
    // Every path of the walk begins at the start directory; a start
    // directory that could not be told is walked as the current one.
    const std::string root = ctx.places.startDir.empty() ? std::string(".") : ctx.places.startDir;
    scanner.walk(root);
    if (engine.tempNamesUsed()) {
      if (plan) plan->secondWalk();
      engine.startSecondPass();
      scanner.walk(root, /*secondWalk=*/true);
    }
    engine.closeLog(console.err);
    session.logs.close(console.err);
  } else {
    std::fprintf(console.out, "Failed to get memory buffers\n");
  }

  scan::releaseWorkBuffer(session.work);
  // A plan writes no report and no NoltSV.db.
  if (base::writesReports(o.mode) && !o.plan) {
    catalog::removeStaleReportTemporaries(services, ctx.places);
    catalog::writeMissList(services, ctx.places, ctx.info, ctx.db);
    // With a DAT, a list run also gives what is missing as a DAT.
    if (ctx.dat && o.mode == base::RunMode::List)
      catalog::writeFixDat(services, ctx.places, *ctx.dat, catalog::listedMissing(ctx.info, ctx.db));
    catalog::writeHaveReports(services, ctx.places, o.noDb, ctx.db);
  }
  if (journal) journal->finish();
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
      if (line.words.plan) std::fprintf(console.err, "and 'plan' goes only with rename, move, inplace, moveit or undo\n");
      if (line.words.zip) std::fprintf(console.err, "and 'zip' goes only with rename, move, inplace or moveit\n");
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
  ctx.words.assign(argv + 1, argv + argc);
  const base::RunOptions& o = ctx.options;
  const bool exportRun = o.mode == base::RunMode::MessExport;
  printBanner(console, o.mode == base::RunMode::Version);
  // undo needs neither NoltInfo.cfg nor the table: a DAT that cannot be
  // used must not stand in the way of taking a run back.
  if (o.mode == base::RunMode::Undo) return organise::undoLastRun(ctx.services, ctx.places, o.plan);
  std::optional<PlanConsole> planConsole;
  if (o.plan) planConsole.emplace(ctx.services.console);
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
      scanTree(ctx, planConsole ? planConsole->steps() : console.out);
      break;
  }
  return 0;
}

}  // namespace nolt::app
