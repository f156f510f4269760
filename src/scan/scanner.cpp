// SPDX-License-Identifier: MIT
#include "scan/scanner.h"

#include "scan/file_kind.h"
#include "scan/walker.h"

namespace nolt::scan {

// The readers keep references to identifier_ and plain_, so the members are built in the order the
// class declares them: identifier_ first, then plain_, then the two that take both. The readers
// also share session.work, which holds one image at a time.
Scanner::Scanner(const base::Services& services, const ScanRules& rules, const catalog::RomTable& table,
                 ScanSession& session, ImageSink& sink)
    : services_(services),
      rules_(rules),
      identifier_(services, rules, table, session.work, sink),
      plain_(services, session.work, identifier_),
      gzip_(services, rules, session, identifier_, plain_),
      archives_(services, rules, table, session, identifier_, plain_, sink) {}

void Scanner::walk(const std::string& root, bool secondWalk) {
  const WalkRules walkRules{rules_.subdirectories, rules_.quiet, secondWalk, rules_.extensionList};
  walkDirectory(services_, walkRules, root,
                [&](const std::string& directory, const std::string& name, std::uint32_t length) {
                  examineFile(directory, name, length);
                });
}

void Scanner::examineFile(const std::string& directory, const std::string& name, std::uint32_t length) {
  // A name that gives no kind is dropped here without a message, before the file is opened.
  const std::optional<base::Container> kind = fileKindOf(name, rules_.extensionList);
  if (!kind) return;
  switch (*kind) {
    case base::Container::Plain: plain_.read(directory, name, length); break;
    case base::Container::Gzip: gzip_.read(directory, name, length); break;
    // Every kind without a case of its own lands here, so a new single-image kind needs its own
    // case above.
    default: archives_.examine(*kind, directory, name, length); break;
  }
}

}  // namespace nolt::scan
