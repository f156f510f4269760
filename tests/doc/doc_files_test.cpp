// The installed documentation: the man page lints clean, every word form
// it names is one the parser takes for that word, and its options are the
// ones the command line takes; the bash completion offers exactly the
// documented words, matched by prefix in any case, and the long options.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/command_words.h"
#include "base/run_options.h"
#include "support/test_support.h"

using namespace nolt;
using namespace nolt::base;
using namespace nolt::app;

namespace {

namespace fs = std::filesystem;

const fs::path kDoc = fs::path(NOLTSV_SOURCE_DIR) / "doc";

struct CommandOutput {
  std::string text;
  int status = -1;
};

std::string shellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Standard output and standard error of a shell command, and its exit status.
CommandOutput runCommand(const std::string& command) {
  CommandOutput r;
  std::FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char chunk[4096];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, p)) > 0) r.text.append(chunk, n);
  const int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Macro arguments as roff splits them: blanks separate, double quotes group.
std::vector<std::string> roffArguments(const std::string& text) {
  std::vector<std::string> args;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i == text.size()) break;
    std::string arg;
    if (text[i] == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) arg += text[i];
      ++i;
    } else {
      for (; i < text.size() && text[i] != ' '; ++i) arg += text[i];
    }
    std::string plain;
    for (std::size_t k = 0; k < arg.size(); ++k) {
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
    const std::size_t blank = line.find(' ');
    const std::string macro = line.substr(0, blank);
    const std::vector<std::string> args = roffArguments(blank == std::string::npos ? "" : line.substr(blank + 1));
    std::vector<std::string> forms;
    if (macro == ".B" && args.size() == 1) {
      forms = args;
    } else if (macro == ".BR") {
      for (std::size_t i = 0; i < args.size(); i += 2) forms.push_back(args[i]);
    } else if (macro == ".BI" && args.size() == 2) {
      forms.push_back(args[0] + "_");
    }
    EXPECT_FALSE(forms.empty()) << "tag line not understood: " << line;
    entries.push_back(forms);
  }
  return entries;
}

struct Parsed {
  bool ok;
  RunOptions o;
};

Parsed parseWord(const std::string& word) {
  Console out;
  testing_support::CapturedConsole console(out);
  const char* argv[] = {"noltsv", word.c_str()};
  RunOptions options;
  const bool ok = parseCommandWords(out.out, 2, argv, options);
  return {ok, options};
}

auto switches(const RunOptions& o) {
  return std::tuple(o.version, o.list, o.listDirs, o.rename, o.move, o.inplace, o.dirs, o.scan, o.scanNew, o.scanDirs, o.deep,
                    o.quiet, o.audit, o.audit2, o.audit3, o.audit4, o.changes, o.changesNew, o.changesReverse, o.sep, o.sepChar,
                    o.noSep, o.force63, o.noDb, o.messExport, o.messFullNames, o.collect, o.modeConflict);
}

// The words the completion offers after the given words, one per line.
std::string completions(const std::vector<std::string>& words) {
  std::string command = "bash --norc --noprofile -c " +
                        shellQuote("source \"$1\" && complete -p noltsv && COMP_WORDS=(noltsv \"${@:2}\") && "
                                   "COMP_CWORD=$(($# - 1)) && _noltsv && printf '%s\\n' \"${COMPREPLY[@]}\"") +
                        " bash " + shellQuote((kDoc / "noltsv.bash-completion").string());
  for (const auto& w : words) command += " " + shellQuote(w);
  const CommandOutput r = runCommand(command);
  EXPECT_EQ(r.status, 0) << r.text;
  const std::string registered = "complete -F _noltsv noltsv\n";
  EXPECT_TRUE(r.text.starts_with(registered)) << r.text;
  return r.text.starts_with(registered) ? r.text.substr(registered.size()) : r.text;
}

const char* const kAllWords =
    "rename\nmove\ninplace\nlist\nlistd\nscan\nscand\nscannew\nscannewd\naudit\naudit2\naudit3\naudit4\nmessfiles\n"
    "messcrcfull\nversion\nmoveit\nchanges\nchanges-\nchangesnew\nchangesnew-\ndirs\nsep_\nsep-\nnosep\nforce63\ndeep\n"
    "quiet\nNODB\n";

TEST(ManPage, LintsCleanAboveStyleLevel) {
  const CommandOutput r = runCommand("mandoc -Tlint -Wwarning " + shellQuote((kDoc / "noltsv.1").string()));
  EXPECT_EQ(r.text, "");
  EXPECT_EQ(r.status, 0);
}

TEST(ManPage, EveryFormItNamesIsTakenForItsWord) {
  const auto entries = documentedForms();
  ASSERT_FALSE(entries.empty());
  std::set<std::string> seen;
  for (const auto& forms : entries) {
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
      const char* argv[] = {"noltsv", "list", form.c_str()};
      documented[form] = parseCommandLine(out.out, 3, argv).verdict;
      EXPECT_EQ(console.out(), "") << form;
    }
  }
  EXPECT_EQ(documented, (std::map<std::string, Verdict>{
                            {"--help", Verdict::Help}, {"-h", Verdict::Help}, {"--version", Verdict::Version}}));
  EXPECT_EQ(completions({"-"}), "--help\n--version\n");
}

TEST(Completion, OffersTheCommandWordsThatStartWithThePrefix) {
  const std::map<std::vector<std::string>, std::string> cases = {
      {{""}, kAllWords},
      {{"sc"}, "scan\nscand\nscannew\nscannewd\n"},
      {{"CH"}, "changes\nchanges-\nchangesnew\nchangesnew-\n"},
      {{"changesnew"}, "changesnew\nchangesnew-\n"},
      {{"n"}, "nosep\nNODB\n"},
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

}  // namespace
