// SPDX-License-Identifier: MIT
// What the run does with every identified image: it goes to the rename
// engine (which in a list run only records it) and into the scan listing,
// as the run mode asks. A plan shows the archives the run leaves alone.
#pragma once

#include <string>

#include "base/output_files.h"
#include "base/paths.h"
#include "base/run_options.h"
#include "catalog/info_config.h"
#include "organise/plan_steps.h"
#include "organise/rename_engine.h"
#include "scan/image_sink.h"
#include "scan/scan_listing.h"

namespace nolt::app {

class RunSink : public scan::ImageSink {
 public:
  RunSink(const base::RunOptions& options, const catalog::InfoConfig& info, organise::RenameEngine& engine,
          base::Log& listing, organise::PlanSteps* plan = nullptr)
      : options_(options), info_(info), engine_(engine), listing_(listing), plan_(plan) {}

  void identified(const scan::Identified& image) override {
    if (base::handsToEngine(options_.mode)) engine_.renameImage(image.image, image.entry, image.digest, image.bytes);
    if (base::writesScanListing(options_.mode))
      scan::writeScanLine(listing_, {options_.scanNew, options_.deep, info_.crcKey}, image);
  }

  void leftAlone(const std::string& directory, const std::string& name, scan::LeftAlone why, int images) override {
    if (!plan_) return;
    const std::string reason = why == scan::LeftAlone::HoldsProgram ? std::string("holds a program")
                               : why == scan::LeftAlone::Unreadable ? std::string("its image cannot be read")
                                                                    : "holds " + std::to_string(images) + " images";
    plan_->skipped(base::joinPath(directory, name), reason);
  }

 private:
  const base::RunOptions& options_;
  const catalog::InfoConfig& info_;
  organise::RenameEngine& engine_;
  base::Log& listing_;
  organise::PlanSteps* plan_;
};

}  // namespace nolt::app
