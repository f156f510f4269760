// A run context working in a fresh temporary start directory.
#pragma once

#include <gtest/gtest.h>

#include "app/run_context.h"
#include "support/test_support.h"

class ScanTest : public ::testing::Test {
 protected:
  ScanTest() : cwd_(dir_.path()), console_(ctx_) {
    testing_support::setDirs(ctx_, dir_.path(), dir_.path());
    ctx_.zlib = loadZlib();
    reserveWorkBuffer(ctx_.work, ctx_.console);
  }

  std::string listing() {
    closeLogFiles(ctx_.logs, ctx_.console.err);
    return testing_support::readText(dir_.path() / "SVScan.txt");
  }

  testing_support::TempDir dir_;
  testing_support::ScopedCwd cwd_;
  RunContext ctx_;
  testing_support::CapturedConsole console_;
};
