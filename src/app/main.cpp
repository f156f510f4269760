// SPDX-License-Identifier: MIT
#include <string>
#include <vector>

#include "app/run.h"
#include "app/run_places.h"
#include "platform/platform.h"

// Hands the platform's argument words and this process's places to a single run and exits with its
// status; args points into words, which must outlive it.
int main(int argc, char** argv) {
  const std::vector<std::string> words = nolt::platform::startProcess(argc, argv);
  std::vector<const char*> args;
  for (const std::string& word : words) args.push_back(word.c_str());
  nolt::app::RunContext ctx;
  ctx.places = nolt::app::placesOfThisProcess();
  return nolt::app::runNoltSV(ctx, static_cast<int>(args.size()), args.data());
}
