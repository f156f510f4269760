// SPDX-License-Identifier: MIT
// The parts of a walk, connected as a run connects them, working in a
// fresh temporary start directory.
#pragma once

#include <gtest/gtest.h>

#include "app/run_sink.h"
#include "base/console.h"
#include "base/run_options.h"
#include "catalog/info_config.h"
#include "catalog/rom_database.h"
#include "organise/rename_engine.h"
#include "scan/scan_session.h"
#include "scan/scanner.h"
#include "support/test_support.h"

class ScanTest : public ::testing::Test {
 protected:
  ScanTest() : cwd_(dir_.path()) {
    nolt::catalog::resetEntryState(db_);
    session_.zlib = nolt::archive::loadZlib();
    nolt::scan::reserveWorkBuffer(session_.work, run_.services.console);
  }

  std::string listing() {
    session_.logs.close(run_.services.console.err);
    return testing_support::readText(dir_.path() / "SVScan.txt");
  }

  testing_support::TempDir dir_;
  testing_support::ScopedCwd cwd_;
  testing_support::TestRun run_{dir_.path(), dir_.path()};
  testing_support::CapturedConsole& console_ = run_.console;
  // The parts hold one another by reference: a test may change the options
  // or NoltInfo.cfg at any time before it walks.
  nolt::base::RunOptions options_;
  nolt::catalog::InfoConfig info_;
  nolt::catalog::RomDatabase db_{nolt::catalog::RomTable::builtIn()};
  nolt::scan::ScanSession session_{run_.services, run_.places};
  nolt::organise::RenameEngine engine_{run_.services, options_, info_, db_, run_.places};
  nolt::app::RunSink sink_{options_, info_, *db_.table, engine_, session_.logs.scanListing};
  nolt::scan::Scanner scanner_{run_.services, options_, info_, db_, session_, sink_};
};
