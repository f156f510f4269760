// SPDX-License-Identifier: MIT
// What the run does with every identified image: it goes to the rename
// engine (which in a list run only records it) and into the scan listing.
#pragma once

#include <cstdint>
#include <string>

#include "base/candidate.h"
#include "base/output_files.h"
#include "base/run_options.h"
#include "catalog/info_config.h"
#include "catalog/rom_table.h"
#include "organise/rename_engine.h"
#include "scan/image_sink.h"
#include "scan/scanner.h"

namespace nolt::app {

class RunSink : public scan::ImageSink {
 public:
  RunSink(const base::RunOptions& options, const catalog::InfoConfig& info, const catalog::RomTable& table,
          organise::RenameEngine& engine, base::Log& listing)
      : options_(options), info_(info), table_(table), engine_(engine), listing_(listing) {}

  void identified(const base::Candidate& image, std::uint32_t crc, const std::string& crcText) override {
    if (options_.rename || options_.collect) engine_.renameImage(crcText, image);
    scan::writeScanLine(listing_, options_, info_, table_, image, crc, crcText);
  }

 private:
  const base::RunOptions& options_;
  const catalog::InfoConfig& info_;
  const catalog::RomTable& table_;
  organise::RenameEngine& engine_;
  base::Log& listing_;
};

}  // namespace nolt::app
