// Everything one run holds. main owns one; every test starts from a fresh
// one.
#pragma once

#include <string>

#include "app/console.h"
#include "app/output_files.h"
#include "app/run_options.h"
#include "app/work_buffer.h"
#include "archive/rar/rar_reader.h"
#include "archive/zlib_api.h"
#include "db/rom_database.h"
#include "organise/info_config.h"
#include "organise/rename_state.h"
#include "platform/file_system.h"

struct RunContext {
  Console console;
  // Every file and directory the run touches goes through here; tests put
  // a file system of their own in its place.
  platform::FileSystem* fs = &platform::systemFileSystem();
  RunOptions options;
  std::string startDir;
  std::string programDir;  // the program's home, ending with the platform separator
  bool createProgramDir = false;  // made when NoltSV.db is first written
  // NoltSV.db is there but could not be read whole: a new version would
  // drop the entries it records, so it is left as it is.
  bool keepDatabase = false;
  InfoConfig info;
  RomDatabase db;
  LogFiles logs;
  WorkBuffer work;
  ZlibApi zlib;
  RenameState renameState;
  RarReader rar;

  RunContext() = default;
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;
  // The run reports a failed close itself; here nothing is left to say it to.
  ~RunContext() { closeLogFiles(logs, nullptr); }
};
