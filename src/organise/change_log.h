#pragma once
#include <string>
#include <string_view>
struct RunContext;
// Writes the change-log line for a known image (when the changes word is on).
void logChange(RunContext& ctx, const std::string& currentName, std::string_view displayName);
