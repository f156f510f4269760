#include "app/usage.h"

#include <string>

#include "base/system.h"

namespace nolt::app {

using base::kProgramName;

void printBanner(const base::Console& console, const base::RunOptions& options) {
  std::FILE* to = options.version ? console.out : console.err;
  std::fprintf(to, "%s: %s V %s\n", kProgramName, "Supervision ROM organiser, free software by its makers",
               base::kProgramVersion);
  std::fprintf(to, "*%s*\n", "Use at your own risk: keep a backup of your collection");
}

void printUsage(const base::Console& console, const base::RunOptions& options) {
  std::FILE* err = console.err;
  printBanner(console, options);

  // The program name padded to eight characters.
  const std::string padded = (std::string(kProgramName) + "        ").substr(0, 8);
  std::fprintf(err,
               "Usage: %s\t[rename|move|scan[d]|scannew[d]|list[d]|audit[2]%s\n\t\t[changes[-]][changesnew[-]][quiet][dirs|"
               "inplace][deep][sepX]",
               padded.c_str(), "");
  std::fprintf(err, "\n\n");
  static const char* const kHelpLines[] = {
      "rename     = Rename files\n",
      "move       = Move files\n",
      "scan       = Generate listing of all files [w/dirs]\n",
      "scannew    = Generate listing of unknown files [w/dirs]\n",
      "list       = Lists files you have/need without renaming [w/dirs]\n",
      "audit      = Prints names not matching any line in Noltinfo.cfg\n",
      "inplace    = Renames files in same dir, not making 'Ren' dir\n",
      "changes    = Log rename/move operations (- reverses)\n",
      "changesnew = Log rename/move operations that change a filename\n",
      "dirs       = Move to dirs using Noltinfo.cfg info\n",
      "quiet      = Suppress most non-error messages\n",
      "sepX       = Replaces space in filenames with char X ('nosep' removes spaces)\n",
      "deep       = Adds more detail to scanfiles (where applicable)\n",
      "force63    = Force all filenames into Joliet CD format\n",
  };
  for (const char* line : kHelpLines) std::fputs(line, err);

  std::fprintf(err, "Hit ENTER to continue ");
  std::fflush(err);
  char answer[16];
  if (!std::fgets(answer, sizeof answer, console.in)) {
    // End of input: go on at once.
  }

  std::fprintf(err, "\n");
  std::fprintf(err, "Several output files are created depending on selected options:\n");
  std::fprintf(err, "\n");
  const std::string dbName = std::string(kProgramName) + ".db";
  std::fprintf(err, "%-13s= database of scanned ROMs\n", dbName.c_str());
  std::fprintf(err, "%-13s= ROMs missing (if in rename/move/list mode)\n", "SVMiss");
  std::fprintf(err, "%-13s= ROMS present (if in rename/move/list mode)\n", "SVHave");
  std::fprintf(err, "%-13s= log of 'scan' and 'scannew'\n", "SVScan");
  std::fprintf(err, "%-13s= log of 'changes' and 'changesnew'\n", "SVLog");
  std::fprintf(err, "%-13s= log of ZIP errors\n", "Nolt_ZIP");
  std::fprintf(err, "%-13s= log of RAR errors\n", "Nolt_RAR");
  std::fprintf(err, "\n");
}

}  // namespace nolt::app
