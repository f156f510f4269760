#pragma once
#include <cstdio>
#include <string_view>
struct RunContext;
struct RunOptions;
void auditInfoConfig(RunContext& ctx);

// One name's share of the audit: its parenthesised and bracketed groups
// (audit3, audit4) and the notice when either kind is unbalanced.
void auditNameGroups(std::FILE* out, const RunOptions& options, std::string_view name);

// The audit2 line for a name longer than force63 allows.
void auditLongName(std::FILE* out, std::string_view name);
