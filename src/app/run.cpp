#include "app/run.h"

#include "app/command_words.h"
#include "app/program_home.h"
#include "app/run_context.h"
#include "app/usage.h"
#include "db/database_state.h"
#include "db/mess_export.h"
#include "db/reports.h"
#include "db/statistics.h"
#include "organise/audit.h"
#include "platform/platform.h"
#include "scan/walker.h"

namespace {

void scanTree(RunContext& ctx) {
  ctx.zlib = loadZlib();
  if (!ctx.zlib.loaded()) std::fprintf(ctx.console.out, "zlib.dll not found, .zip and .gz are ignored\n");

  reserveWorkBuffer(ctx.work, ctx.console);
  // A list run records what it finds through the rename engine, and ends
  // with the reports like the renaming runs.
  if (ctx.options.list) ctx.options.rename = true;

  if (ctx.work.data) {
    std::fprintf(ctx.console.out, "Scanning .%c*%s\n", platform::kSeparator, ctx.info.extensionList.c_str());
    walkDirectory(ctx, ".");
    if (ctx.renameState.tempNamesUsed) {
      platform::setCurrentDirectory(ctx.startDir);
      ctx.renameState.secondPass = true;
      walkDirectory(ctx, ".");
    }
    closeLogFiles(ctx.logs, ctx.console.err);
  } else {
    std::fprintf(ctx.console.out, "Failed to get memory buffers\n");
  }

  releaseWorkBuffer(ctx.work);
  if (ctx.options.rename) {
    writeMissList(ctx);
    writeHaveReports(ctx);
  }
}

}  // namespace

int runNoltSV(RunContext& ctx, int argc, const char* const* argv) {
  RunOptions& o = ctx.options;
  if (!parseCommandWords(ctx, argc, argv)) {
    o.version = true;
    printUsage(ctx);
    printStatistics(ctx.console.out, o);
    return 0;
  }
  const int modes = modeCount(o);
  if (o.modeConflict || modes >= 2) {
    printUsage(ctx);
    std::fprintf(ctx.console.err, "Cannot use more than one of 'scan', 'list' or 'rename'\n");
    std::fprintf(ctx.console.err, "and cannot mix 'sep' and 'nosep' or 'dirs' and 'inplace'\n");
    return 0;
  }
  if (modes == 0) {
    o.version = true;
    printUsage(ctx);
    printStatistics(ctx.console.out, o);
    return 0;
  }

  printBanner(ctx);
  ctx.startDir = platform::currentDirectory();
  const ProgramHome home = findProgramHome();
  ctx.programDir = home.directory;
  ctx.createProgramDir = home.createWhenWriting;
  readInfoConfig(ctx);
  loadDatabaseState(ctx);
  printStatistics(ctx.console.out, o);

  if (o.messExport) {
    exportMessCrcFile(ctx.console.out, o.messFullNames);
  } else if (o.audit) {
    auditInfoConfig(ctx);
  } else {
    scanTree(ctx);
  }
  platform::setCurrentDirectory(ctx.startDir);
  return 0;
}
