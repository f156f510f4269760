// SPDX-License-Identifier: MIT
// The configuration audit: the table's display names that no name pattern
// of NoltInfo.cfg matches, with the checks of the audit2-4 words.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/services.h"
#include "base/run_options.h"
#include "catalog/dat_table.h"
#include "catalog/info_config.h"
#include "catalog/rom_table.h"

namespace nolt::organise {

// Reads NoltInfo.cfg from the program's home when info holds none yet.
// With a DAT's table, every rom and entry it left out is listed at the end.
void auditInfoConfig(const base::Services& services, const base::AuditOptions& options, const std::string& home,
                     catalog::InfoConfig& info, const catalog::RomTable& table, const catalog::DatTable* dat = nullptr);

// One name's share of the audit: its parenthesised and bracketed groups
// (audit3, audit4) and the notice when either kind is unbalanced.
void auditNameGroups(std::FILE* out, const base::AuditOptions& options, std::string_view name);

// The audit2 line for a name longer than force63 allows.
void auditLongName(std::FILE* out, std::string_view name);

}  // namespace nolt::organise
