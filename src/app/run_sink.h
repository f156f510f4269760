// SPDX-License-Identifier: MIT
// What the run does with every identified image: it goes to the rename
// engine (which in a list run only records it) and into the scan listing,
// as the run mode asks.
#pragma once

#include "base/output_files.h"
#include "base/run_options.h"
#include "catalog/info_config.h"
#include "organise/rename_engine.h"
#include "scan/image_sink.h"
#include "scan/scan_listing.h"

namespace nolt::app {

class RunSink : public scan::ImageSink {
 public:
  RunSink(const base::RunOptions& options, const catalog::InfoConfig& info, organise::RenameEngine& engine,
          base::Log& listing)
      : options_(options), info_(info), engine_(engine), listing_(listing) {}

  void identified(const scan::Identified& image) override {
    if (base::handsToEngine(options_.mode)) engine_.renameImage(image.image, image.entry, image.digest);
    if (base::writesScanListing(options_.mode))
      scan::writeScanLine(listing_, {options_.scanNew, options_.deep, info_.crcKey}, image);
  }

 private:
  const base::RunOptions& options_;
  const catalog::InfoConfig& info_;
  organise::RenameEngine& engine_;
  base::Log& listing_;
};

}  // namespace nolt::app
