// SPDX-License-Identifier: MIT
// The installed documentation: the man page lints clean, every word form
// it names is one the parser takes for that word, and its options are the
// ones the command line takes; the bash completion offers exactly the
// documented words, matched by prefix in any case, and the long options;
// every example of a run that the man page and the README give runs as
// they describe it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/command_words.h"
#include "base/run_options.h"
#include "base/system.h"
#include "support/test_support.h"

using namespace nolt;
using namespace nolt::base;
using namespace nolt::app;

namespace {

namespace fs = std::filesystem;

const fs::path kDoc = fs::path(NOLTSV_SOURCE_DIR) / "doc";

// status stays -1 when the command could not be started or was ended by a signal, so a check for 0
// fails.
struct CommandOutput {
  std::string text;
  int status = -1;
};

// Between single quotes the shell treats nothing as special but the quote itself, so each one
// closes the string, adds an escaped quote and opens it again: a'b becomes 'a'\''b'.
std::string shellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Standard output and standard error of a shell command, and its exit status.
CommandOutput runCommand(const std::string& command) {
  CommandOutput r;
  // The redirection is added at the end and binds to the last command of the text, so a caller
  // with several commands wraps them in one bash -c.
  std::FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char chunk[4096];
  // The output is read to its end before pclose waits, so a command with much to say does not
  // stall on a full pipe.
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, p)) > 0) r.text.append(chunk, n);
  const int status = pclose(p);
  // pclose gives a wait status, from which the exit status has to be taken.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Macro arguments as roff splits them: blanks separate, double quotes group.
std::vector<std::string> roffArguments(const std::string& text) {
  std::vector<std::string> args;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    // Blanks at the end of the line would otherwise add an empty argument.
    if (i == text.size()) break;
    std::string arg;
    // An empty pair of quotes still gives an argument. If the closing quote is missing, the
    // argument runs to the end of the text and the step over the quote takes i past the size,
    // which the outer loop's test allows for.
    if (text[i] == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) arg += text[i];
      ++i;
    } else {
      for (; i < text.size() && text[i] != ' '; ++i) arg += text[i];
    }
    std::string plain;
    for (std::size_t k = 0; k < arg.size(); ++k) {
      // The page writes a typed minus sign as \-, so \-\-help becomes --help. Other escapes are
      // kept as they stand.
      if (arg[k] == '\\' && k + 1 < arg.size() && arg[k + 1] == '-') {
        plain += '-';
        ++k;
      } else {
        plain += arg[k];
      }
    }
    args.push_back(plain);
  }
  return args;
}

// The word forms of each entry of a section (COMMAND WORDS or OPTIONS), as
// typed: the bold parts of its tag line; an italic part (the X of sepX)
// stands for '_'.
std::vector<std::vector<std::string>> documentedForms(const std::string& section = "COMMAND WORDS") {
  // Goes line by line with two flags: inSection is set anew at each .SH, and tagNext makes the
  // line after a .TP the tag, so body text is passed over.
  std::istringstream page(testing_support::readText(kDoc / "noltsv.1"));
  std::vector<std::vector<std::string>> entries;
  std::string line;
  bool inSection = false;
  bool tagNext = false;
  while (std::getline(page, line)) {
    if (line.starts_with(".SH")) inSection = line == ".SH " + section;
    if (!inSection) continue;
    if (line == ".TP") {
      tagNext = true;
      continue;
    }
    if (!tagNext) continue;
    tagNext = false;
    // Without a blank, find gives npos and the whole line is the macro, with no arguments.
    const std::size_t blank = line.find(' ');
    const std::string macro = line.substr(0, blank);
    const std::vector<std::string> args = roffArguments(blank == std::string::npos ? "" : line.substr(blank + 1));
    std::vector<std::string> forms;
    if (macro == ".B" && args.size() == 1) {
      forms = args;
    } else if (macro == ".BR") {
      // .BR sets its arguments in bold and roman by turns, so the word forms are at the even
      // places: scan ", " s would give scan and s.
      for (std::size_t i = 0; i < args.size(); i += 2) forms.push_back(args[i]);
    } else if (macro == ".BI" && args.size() == 2) {
      forms.push_back(args[0] + "_");
    }
    // A tag line in another macro fails here with its text, instead of dropping a documented word
    // without notice.
    EXPECT_FALSE(forms.empty()) << "tag line not understood: " << line;
    entries.push_back(forms);
  }
  return entries;
}

struct Parsed {
  bool ok;
  CommandWords o;
};

// Runs one word through the parser as the single argument after the program name, with fresh
// switches, so what one word sets cannot show in the next. The console is captured to keep
// messages out of the test output.
Parsed parseWord(const std::string& word) {
  Console out;
  testing_support::CapturedConsole console(out);
  const char* argv[] = {"noltsv", word.c_str()};
  CommandWords switches;
  const bool ok = parseCommandWords(out.out, 2, argv, switches);
  return {ok, switches};
}

// Copies the switches into a tuple, which brings == for the whole set. A switch left out here is
// not compared, so two words that differ in it alone would pass as the same.
auto switches(const CommandWords& o) {
  return std::tuple(o.version, o.list, o.listDirs, o.rename, o.move, o.inplace, o.dirs, o.scan, o.scanNew, o.scanDirs, o.deep,
                    o.quiet, o.audit, o.audit2, o.audit3, o.audit4, o.changes, o.changesNew, o.changesReverse, o.sep, o.sepChar,
                    o.noSep, o.force63, o.noDb, o.messExport, o.messFullNames, o.collect, o.plan, o.undo, o.zip, o.modeConflict);
}

// The words the completion offers after the given words, one per line.
std::string completions(const std::vector<std::string>& words) {
  // Does what bash does on the Tab key: loads the completion, puts noltsv and the words into
  // COMP_WORDS, points COMP_CWORD at the last one and calls the function. $1 is the completion
  // file, so with one word $# is 2 and the index is 1. Startup files are skipped, as a user's
  // settings could change the result.
  std::string command = "bash --norc --noprofile -c " +
                        shellQuote("source \"$1\" && complete -p noltsv && COMP_WORDS=(noltsv \"${@:2}\") && "
                                   "COMP_CWORD=$(($# - 1)) && _noltsv && printf '%s\\n' \"${COMPREPLY[@]}\"") +
                        " bash " + shellQuote((kDoc / "noltsv.bash-completion").string());
  for (const auto& w : words) command += " " + shellQuote(w);
  const CommandOutput r = runCommand(command);
  EXPECT_EQ(r.status, 0) << r.text;
  // complete -p prints this line first, which proves that the file registered its function.
  // Without it the whole output is returned, so the caller's comparison shows what came instead.
  const std::string registered = "complete -F _noltsv noltsv\n";
  EXPECT_TRUE(r.text.starts_with(registered)) << r.text;
  return r.text.starts_with(registered) ? r.text.substr(registered.size()) : r.text;
}

// The order counts too: what is offered for an empty word is compared with this text as a whole.
const char* const kAllWords =
    "rename\nmove\ninplace\nlist\nlistd\nscan\nscand\nscannew\nscannewd\naudit\naudit2\naudit3\naudit4\nmessfiles\n"
    "messcrcfull\nversion\nmoveit\nundo\nchanges\nchanges-\nchangesnew\nchangesnew-\ndirs\nsep_\nsep-\nnosep\nforce63\ndeep\n"
    "quiet\nNODB\nplan\nzip\n";

TEST(ManPage, LintsCleanAboveStyleLevel) {
  // The shell's own message also lands in the text if mandoc cannot be run, so an empty text means
  // that the lint ran and had nothing to say.
  const CommandOutput r = runCommand("mandoc -Tlint -Wwarning " + shellQuote((kDoc / "noltsv.1").string()));
  EXPECT_EQ(r.text, "");
  EXPECT_EQ(r.status, 0);
}

TEST(ManPage, EveryFormItNamesIsTakenForItsWord) {
  const auto entries = documentedForms();
  ASSERT_FALSE(entries.empty());
  // Shared by all entries, so a form named under two different words is caught as well.
  std::set<std::string> seen;
  for (const auto& forms : entries) {
    // The first form is the reference, and the others must set the same switches as it does.
    const Parsed word = parseWord(forms[0]);
    EXPECT_TRUE(word.ok) << forms[0];
    for (const auto& form : forms) {
      EXPECT_TRUE(seen.insert(form).second) << form << " named twice";
      const Parsed p = parseWord(form);
      EXPECT_TRUE(p.ok) << form;
      EXPECT_EQ(switches(p.o), switches(word.o)) << form << " is not the word " << forms[0];
    }
  }
  // The completion offers every documented word, and documented words only.
  std::set<std::string> offered;
  std::istringstream list(kAllWords);
  for (std::string w; std::getline(list, w);) {
    offered.insert(w);
    // sep- is sep_ with a minus sign for the free character, so one entry of the page covers both.
    EXPECT_TRUE(seen.contains(w) || (w == "sep-" && seen.contains("sep_"))) << w << " is not in the man page";
  }
  for (const auto& forms : entries) EXPECT_TRUE(offered.contains(forms[0])) << forms[0] << " is not offered";
}

// The options the man page names are the whole words that the command line
// takes before any command word, and the completion offers the long ones.
TEST(ManPage, OptionsAreTheCommandLinesOwn) {
  using Verdict = CommandLine::Verdict;
  std::map<std::string, Verdict> documented;
  for (const auto& forms : documentedForms("OPTIONS")) {
    for (const auto& form : forms) {
      Console out;
      testing_support::CapturedConsole console(out);
      // The option comes after a command word here and still decides the verdict.
      const char* argv[] = {"noltsv", "list", form.c_str()};
      documented[form] = parseCommandLine(out.out, 3, argv).verdict;
      EXPECT_EQ(console.out(), "") << form;
    }
  }
  // The maps are compared whole, so an option added to the page or dropped from it fails until
  // this list follows.
  EXPECT_EQ(documented, (std::map<std::string, Verdict>{
                            {"--help", Verdict::Help}, {"-h", Verdict::Help}, {"--version", Verdict::Version}}));
  EXPECT_EQ(completions({"-"}), "--help\n--version\n");
}

TEST(Completion, OffersTheCommandWordsThatStartWithThePrefix) {
  // The last word is the one completed. CH finds changes, so case is ignored and words come back
  // in their own spelling. No match reads as one line break, not as empty text, because printf
  // runs its format once even without arguments. The * is taken as a plain character, not as a
  // pattern.
  const std::map<std::vector<std::string>, std::string> cases = {
      {{""}, kAllWords},
      {{"sc"}, "scan\nscand\nscannew\nscannewd\n"},
      {{"CH"}, "changes\nchanges-\nchangesnew\nchangesnew-\n"},
      {{"changesnew"}, "changesnew\nchangesnew-\n"},
      {{"n"}, "nosep\nNODB\n"},
      {{"rename", "p"}, "plan\n"},
      {{"U"}, "undo\n"},
      {{"rename", "Z"}, "zip\n"},
      {{"sep"}, "sep_\nsep-\n"},
      {{"listd"}, "listd\n"},
      {{"rename", "d"}, "dirs\ndeep\n"},
      {{"list", "q"}, "quiet\n"},
      {{"--v"}, "--version\n"},
      {{"list", "--"}, "--help\n--version\n"},
      {{"-x"}, "\n"},
      {{"x"}, "\n"},
      {{"*"}, "\n"},
  };
  for (const auto& [words, expected] : cases) EXPECT_EQ(completions(words), expected) << words.back();
}

TEST(Completion, EveryWordOfferedIsACommandWord) {
  std::istringstream offered(completions({""}));
  for (std::string w; std::getline(offered, w);) EXPECT_TRUE(parseWord(w).ok) << w;
}

// The examples of running the program that the man page (EXAMPLES) and the
// README (code blocks and code spans) give, one text per example.
std::set<std::string> documentedExamples() {
  // A set, so an example given in both documents counts once.
  std::set<std::string> examples;
  std::istringstream page(testing_support::readText(kDoc / "noltsv.1"));
  std::string line, block;
  bool inExamples = false, inBlock = false;
  while (std::getline(page, line)) {
    if (line.starts_with(".SH")) inExamples = line == ".SH EXAMPLES";
    if (!inExamples) continue;
    // Each block from .EX to .EE is one example, whatever command it begins with, its lines joined
    // by line breaks.
    if (line == ".EX") {
      inBlock = true;
      block.clear();
    } else if (line == ".EE") {
      inBlock = false;
      examples.insert(block);
    } else if (inBlock) {
      block += (block.empty() ? "" : "\n") + line;
    }
  }
  // A NOLTSV_HOME= setting in front is skipped up to the first blank. If there is no blank, npos +
  // 1 wraps to 0, so the comparison starts at the setting itself and fails.
  const auto isRun = [](const std::string& text) {
    const std::size_t start = text.starts_with("NOLTSV_HOME=") ? text.find(' ') + 1 : 0;
    return text.compare(start, 7, "noltsv ") == 0;
  };
  // A README code block is one example when it begins with a run: its
  // lines run one after the other.
  std::istringstream readme(testing_support::readText(fs::path(NOLTSV_SOURCE_DIR) / "README.md"));
  // The last block of the man page is still held here.
  block.clear();
  while (std::getline(readme, line)) {
    if (line.starts_with("    ")) {
      block += (block.empty() ? "" : "\n") + line.substr(4);
      continue;
    }
    // A line without the four-blank indent, an empty one too, ends the block. Outside a block the
    // text is empty, which isRun turns down.
    if (isRun(block)) examples.insert(block);
    block.clear();
    for (std::size_t open = line.find('`'); open != std::string::npos; open = line.find('`', open + 1)) {
      const std::size_t close = line.find('`', open + 1);
      if (close == std::string::npos) break;
      const std::string span = line.substr(open + 1, close - open - 1);
      if (isRun(span)) examples.insert(span);
      // Going on from the closing backquote keeps it from being taken as the start of the next
      // span.
      open = close;
    }
  }
  return examples;
}

// Every documented example runs, in a collection of two known images (one
// of them in a subdirectory), as the documents say: with the program on the
// PATH and a home directory of the test's own.
// Every place doc/compatibility.md names says, where the behaviour lives,
// that it is kept on purpose.
TEST(Documents, WhatIsKeptOnPurposeIsMarkedWhereItLives) {
  std::istringstream doc(testing_support::readText(kDoc / "compatibility.md"));
  std::set<std::string> places;
  for (std::string line; std::getline(doc, line);) {
    const std::size_t open = line.find("| `src/");
    if (open == std::string::npos) continue;
    // The offset 3 skips the bar, the blank and the backquote, so the path starts at src/ and ends
    // before the next backquote.
    places.insert(line.substr(open + 3, line.find('`', open + 3) - open - 3));
  }
  // With no places found, the loop below would pass without having checked anything.
  EXPECT_FALSE(places.empty());
  for (const std::string& place : places) {
    const std::string source = testing_support::readText(fs::path(NOLTSV_SOURCE_DIR) / place);
    EXPECT_NE(source.find("// kept on purpose"), std::string::npos) << place;
  }
}

TEST(Documents, EveryExampleRunsAsTheyDescribeIt) {
  using testing_support::readText;
  const std::string alien = "Alien (199x) (Supervision)";
  // text is both what the documents must contain and the script that is run, so the two cannot
  // drift apart.
  struct Example {
    std::string text;
    std::function<void(const fs::path& home, const fs::path& roms, const fs::path& program, const CommandOutput&)> check;
  };
  const auto has = [](const std::string& text, const std::string& part) {
    EXPECT_NE(text.find(part), std::string::npos) << "no " << part << " in\n" << text;
  };
  const std::vector<Example> table = {
      {"cd ~/roms/supervision\nnoltsv list",
       [&](const fs::path&, const fs::path& roms, const fs::path& program, const CommandOutput& r) {
         // list stays in the current directory: alien.bin counts, sub/cave.bin does not.
         has(r.text, "You have 1 of 32");
         EXPECT_TRUE(fs::exists(roms / "SVHave.txt"));
         EXPECT_TRUE(fs::exists(program / "NoltSV.db"));
       }},
      {"noltsv listd nodb",
       [&](const fs::path&, const fs::path&, const fs::path& program, const CommandOutput& r) {
         // listd goes into sub as well, hence 2.
         has(r.text, "You have 2 of 32");
         has(r.text, "NODB specified, NoltSV.db was not updated");
         EXPECT_FALSE(fs::exists(program / "NoltSV.db"));
       }},
      {"noltsv list changes",
       [&](const fs::path&, const fs::path& roms, const fs::path&, const CommandOutput&) {
         // The log names the change that a rename would make, but the file itself stays where it
         // is.
         EXPECT_EQ(readText(roms / "SVLog.txt"), "N: \"" + alien + "\"  O: \"alien\"\n");
         EXPECT_TRUE(fs::exists(roms / "alien.bin"));
         EXPECT_FALSE(fs::exists(roms / "SVRen"));
       }},
      {"noltsv rename dirs changes",
       [&](const fs::path&, const fs::path& roms, const fs::path&, const CommandOutput&) {
         EXPECT_EQ(readText(roms / "SVLog.txt"), "N: \"" + alien + "\"  O: \"alien\"\n");
         EXPECT_TRUE(fs::exists(roms / "SVRen" / (alien + ".bin")));
         EXPECT_FALSE(fs::exists(roms / "alien.bin"));
       }},
      {"noltsv scand",
       [&](const fs::path&, const fs::path& roms, const fs::path&, const CommandOutput&) {
         has(readText(roms / "SVScan.txt"), "8dbb2c53");
         has(readText(roms / "SVScan.txt"), "e0266ce7");
       }},
      {"noltsv audit",
       [&](const fs::path&, const fs::path&, const fs::path&, const CommandOutput& r) {
         has(r.text, "Unmatched listings in NoltInfo.cfg");
       }},
      {"NOLTSV_HOME=~/roms/other/.noltsv noltsv list",
       [&](const fs::path& home, const fs::path&, const fs::path& program, const CommandOutput& r) {
         // Nothing creates the NOLTSV_HOME directory beforehand, so the run has to, and the
         // database goes there instead of beside the program.
         EXPECT_EQ(r.text.find("Cannot write"), std::string::npos) << r.text;
         EXPECT_TRUE(fs::exists(home / "roms/other/.noltsv/NoltSV.db"));
         EXPECT_FALSE(fs::exists(program / "NoltSV.db"));
       }},
      {"noltsv list",
       [&](const fs::path&, const fs::path&, const fs::path&, const CommandOutput& r) {
         has(r.text, "You have 1 of 32");
       }},
      {"noltsv rename dirs plan",
       [&](const fs::path&, const fs::path& roms, const fs::path& program, const CommandOutput& r) {
         EXPECT_EQ(r.text, "NoltSV: Supervision ROM organiser, free software by its makers V " + std::string(base::kProgramVersion) +
                               "\n*Use at your own risk: keep a backup of your collection*\nmkdir \"SVRen\"\nmove \"alien.bin\" -> \"SVRen/" +
                               alien + ".bin\"\n");
         EXPECT_TRUE(fs::exists(roms / "alien.bin"));
         EXPECT_FALSE(fs::exists(roms / "SVRen"));
         // The one thing left is the program itself, so a plan writes neither a database nor a
         // journal here.
         EXPECT_EQ(std::distance(fs::directory_iterator(program), fs::directory_iterator()), 1);
       }},
      {"noltsv rename dirs\nnoltsv undo plan\nnoltsv undo",
       [&](const fs::path&, const fs::path& roms, const fs::path& program, const CommandOutput& r) {
         const std::string back = "move \"SVRen/" + alien + ".bin\" -> \"alien.bin\"\nrmdir \"SVRen\"\n";
         std::size_t seen = 0;
         for (std::size_t at = r.text.find(back); at != std::string::npos; at = r.text.find(back, at + 1)) ++seen;
         // undo plan prints the steps and undo prints them again as it takes them, so the same
         // text is found twice.
         EXPECT_EQ(seen, 2u) << r.text;
         EXPECT_EQ(testing_support::readText(roms / "alien.bin").size(), 32768u);
         EXPECT_FALSE(fs::exists(roms / "SVRen"));
         EXPECT_FALSE(fs::exists(roms / "SVMiss.txt"));
         EXPECT_FALSE(fs::exists(program / "NoltSV.db"));
         // The journal outlives the undo, while the miss list and the database are gone.
         EXPECT_TRUE(fs::exists(program / "NoltSV.journal.000001"));
       }},
      {"noltsv rename zip",
       [&](const fs::path&, const fs::path& roms, const fs::path&, const CommandOutput&) {
         EXPECT_TRUE(fs::exists(roms / "SVRen" / (alien + ".zip")));
         // The original is moved aside rather than deleted, which is what lets the undo further
         // down bring it back.
         EXPECT_TRUE(fs::exists(roms / "SVZipped" / "alien.bin"));
         EXPECT_TRUE(fs::exists(roms / "SVZipped" / "_noscan.Nolt"));
         EXPECT_FALSE(fs::exists(roms / "alien.bin"));
       }},
      {"noltsv rename zip plan",
       [&](const fs::path&, const fs::path& roms, const fs::path&, const CommandOutput& r) {
         EXPECT_EQ(r.text, "NoltSV: Supervision ROM organiser, free software by its makers V " + std::string(base::kProgramVersion) +
                               "\n*Use at your own risk: keep a backup of your collection*\nmkdir \"SVRen\"\nzip \"alien.bin\" -> \"SVRen/" +
                               alien + ".zip\"\nmkdir \"SVZipped\"\nwrite \"SVZipped/_noscan.Nolt\"\n"
                               "move \"alien.bin\" -> \"SVZipped/alien.bin\"\n");
         EXPECT_TRUE(fs::exists(roms / "alien.bin"));
         EXPECT_FALSE(fs::exists(roms / "SVRen"));
       }},
      {"noltsv rename zip\nnoltsv undo",
       [&](const fs::path&, const fs::path& roms, const fs::path&, const CommandOutput& r) {
         has(r.text, "move \"SVZipped/alien.bin\" -> \"alien.bin\"");
         EXPECT_EQ(testing_support::readText(roms / "alien.bin").size(), 32768u);
         EXPECT_FALSE(fs::exists(roms / "SVRen"));
         EXPECT_FALSE(fs::exists(roms / "SVZipped"));
       }},
      {"noltsv --help",
       [&](const fs::path&, const fs::path&, const fs::path&, const CommandOutput& r) { has(r.text, "Usage: NoltSV"); }},
      {"noltsv --version",
       [&](const fs::path&, const fs::path&, const fs::path&, const CommandOutput& r) { has(r.text, "NoltSV 0."); }},
  };
  std::set<std::string> checked;
  for (const Example& e : table) checked.insert(e.text);
  // Equality works both ways: an example added to the documents needs a row here, and a row whose
  // example is gone fails.
  EXPECT_EQ(documentedExamples(), checked);

  for (const Example& e : table) {
    SCOPED_TRACE(e.text);
    // New directories for each example, so neither the order of the rows nor files of an earlier
    // run matter.
    testing_support::TempDir home;
    const fs::path roms = home.path() / "roms" / "supervision";
    const fs::path program = home.path() / "bin";
    fs::create_directories(roms / "sub");
    fs::create_directory(program);
    // The program is copied because it keeps its database and journal beside itself when
    // NOLTSV_HOME is not set.
    fs::copy_file(NOLTSV_BINARY, program / "noltsv");
    testing_support::writeBytes(roms / "alien.bin", testing_support::imageWithCrc(0x8dbb2c53));
    testing_support::writeBytes(roms / "sub" / "cave.bin", testing_support::imageWithCrc(0xe0266ce7));
    // Output files fall back to a directory of the example's own, never
    // to one another run may have left files in.
    const std::string script = "export HOME=" + shellQuote(home.str()) + " PATH=" + shellQuote(program.string()) +
                               ":\"$PATH\" NOLTSV_FALLBACK=" + shellQuote((home.path() / "fallback").string()) +
                               "; cd " + shellQuote(roms.string()) + " && " + e.text;
    // An inherited NOLTSV_HOME would send the database elsewhere, so it is removed. The script
    // sets HOME so that ~ in an example leads into the temporary directory. Standard input is
    // empty, so a question could not wait for an answer. The status is that of the example's last
    // line.
    const CommandOutput r = runCommand("env -u NOLTSV_HOME bash -c " + shellQuote(script) + " </dev/null");
    EXPECT_EQ(r.status, 0) << r.text;
    e.check(home.path(), roms, program, r);
  }
}

}  // namespace
