// SPDX-License-Identifier: MIT
#include "app/usage.h"

#include <string>

#include "base/system.h"

namespace nolt::app {

using base::kProgramName;

namespace {

// Writes the program's banner, help and version text to streams the caller supplies. The help
// comes in two parts, first the command words and then the output files, and both printUsage and
// printHelp send these same parts after the banner, so a change to either part reaches both. Only
// printUsage reads input, between the two parts. Nothing is remembered from one call to the next.
void printBannerTo(std::FILE* to) {
  std::fprintf(to, "%s: %s V %s\n", kProgramName, "Supervision ROM organiser, free software by its makers",
               base::kProgramVersion);
  std::fprintf(to, "*%s*\n", "Use at your own risk: keep a backup of your collection");
}

// The usage line and one line of help for each word.
void printWords(std::FILE* to) {
  // The program name padded to eight characters.
  const std::string padded = (std::string(kProgramName) + "        ").substr(0, 8);
  // "Usage: " takes seven columns and the padded name eight, so with tab stops of eight the tab
  // moves from column 15 to 16, where the two tabs of the second line also end.
  std::fprintf(to,
               "Usage: %s\t[rename|move|scan[d]|scannew[d]|list[d]|audit[2]\n\t\t[changes[-]][changesnew[-]][quiet][dirs|"
               "inplace][deep][sepX]",
               padded.c_str());
  std::fprintf(to, "\n\n");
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
  for (const char* line : kHelpLines) std::fputs(line, to);
}

// The files a run may create, after the line that ends the words' part.
void printFiles(std::FILE* to) {
  std::fprintf(to, "\n");
  std::fprintf(to, "Several output files are created depending on selected options:\n");
  std::fprintf(to, "\n");
  const std::string dbName = std::string(kProgramName) + ".db";
  // The width is a minimum: "SVMiss" gets seven spaces after it, while a name over 13 characters
  // would push its equals sign out of line.
  std::fprintf(to, "%-13s= database of scanned ROMs\n", dbName.c_str());
  std::fprintf(to, "%-13s= ROMs missing (if in rename/move/list mode)\n", "SVMiss");
  std::fprintf(to, "%-13s= ROMS present (if in rename/move/list mode)\n", "SVHave");
  std::fprintf(to, "%-13s= log of 'scan' and 'scannew'\n", "SVScan");
  std::fprintf(to, "%-13s= log of 'changes' and 'changesnew'\n", "SVLog");
  std::fprintf(to, "%-13s= log of ZIP errors\n", "Nolt_ZIP");
  std::fprintf(to, "%-13s= log of RAR errors\n", "Nolt_RAR");
  std::fprintf(to, "\n");
}

}  // namespace

void printBanner(const base::Console& console, bool versionWord) {
  // Standard error is the usual choice because an export run's standard output must hold the CRC
  // file alone.
  printBannerTo(versionWord ? console.out : console.err);
}

void printUsage(const base::Console& console, bool versionWord) {
  std::FILE* err = console.err;
  printBanner(console, versionWord);
  printWords(err);

  // kept on purpose: a window opened for the program stays until read.
  std::fprintf(err, "Hit ENTER to continue ");
  // The prompt has no newline, so a buffered stream could hold it back while fgets waits.
  std::fflush(err);
  char answer[16];
  // Takes at most 15 characters; what was typed is not looked at.
  if (!std::fgets(answer, sizeof answer, console.in)) {
    // End of input: go on at once.
  }

  printFiles(err);
}

void printHelp(std::FILE* out) {
  printBannerTo(out);
  printWords(out);
  printFiles(out);
}

void printVersion(std::FILE* out) { std::fprintf(out, "%s %s\n", kProgramName, base::kProgramVersion); }

}  // namespace nolt::app
