// SPDX-License-Identifier: MIT
// The parts of a walk, connected as a run connects them, working in a
// fresh temporary start directory (which is also the current directory,
// so that a test may name its files plainly).
#pragma once

#include <gtest/gtest.h>

#include "app/run_sink.h"
#include "base/run_options.h"
#include "base/services.h"
#include "catalog/info_config.h"
#include "catalog/rom_database.h"
#include "organise/rename_engine.h"
#include "scan/identifier.h"
#include "scan/scan_rules.h"
#include "scan/scan_session.h"
#include "scan/scanner.h"
#include "support/test_support.h"

class ScanTest : public ::testing::Test {
 protected:
  ScanTest() : cwd_(dir_.path()) {
    nolt::catalog::resetEntryState(db_);
    nolt::scan::reserveWorkBuffer(session_.work, run_.services.console);
  }

  // The parts read the rules as the options and NoltInfo.cfg give them
  // when the test asks for the work: a test may change either at any time
  // before.
  void syncRules() {
    rules_ = {options_.mode, options_.quiet, options_.subdirectories, info_.extensionList, info_.crcKey};
  }
  void walk(bool secondWalk = false) {
    syncRules();
    scanner_.walk(dir(), secondWalk);
  }
  void examine(const std::string& name, std::uint32_t length) {
    syncRules();
    scanner_.examineFile(dir(), name, length);
  }
  void identify(nolt::base::Candidate image) {
    syncRules();
    if (image.directory.empty()) image.directory = dir();
    identifier_.identify(std::move(image));
  }
  std::string dir() const { return dir_.str(); }

  std::string listing() {
    session_.logs.close(run_.services.console.err);
    return testing_support::readText(dir_.path() / "SVScan.txt");
  }

  testing_support::TempDir dir_;
  testing_support::ScopedCwd cwd_;
  testing_support::TestRun run_{dir_.path(), dir_.path()};
  testing_support::CapturedConsole& console_ = run_.console;
  nolt::base::RunOptions options_;
  nolt::catalog::InfoConfig info_;
  nolt::scan::ScanRules rules_;
  nolt::catalog::RomDatabase db_{nolt::catalog::RomTable::builtIn()};
  nolt::scan::ScanSession session_{run_.services, run_.places};
  nolt::organise::RenameEngine engine_{run_.services, options_, info_, db_, run_.places};
  nolt::app::RunSink sink_{options_, info_, engine_, session_.logs.scanListing};
  nolt::scan::Scanner scanner_{run_.services, rules_, *db_.table, session_, sink_};
  nolt::scan::Identifier identifier_{run_.services, rules_, *db_.table, session_.work, sink_};
};
