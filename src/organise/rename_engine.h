// Gives identified image files their canonical names and places: rename,
// move, in-place rename, list counting and the collect move.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "scan/candidate.h"

struct RunContext;
struct RunOptions;
// Gives an identified image file its canonical name or place. True when the
// CRC text names a known entry (and no directory setup failed).
bool renameImage(RunContext& ctx, const std::string& crcText, const Candidate& image);
// Next numbered variant of name (last two characters count up), or nothing
// when they are used up (after printing the notice).
std::optional<std::string> nextNumberedName(RunContext& ctx, const std::string& name);
// File name (no directory, no extension) that an image with this display
// name gets: the force63 shortening, then the separator rule.
std::string targetBaseName(const RunOptions& options, std::string_view displayName);
// The collect move: up to ten attempts to move name to prefix + name, one
// more underscore after the prefix for each failed attempt. A name that
// could leave the current directory (holds a separator, or is "." or "..")
// is never moved. True when the file was moved.
bool collectFile(RunContext& ctx, const std::string& name, const std::string& prefix);
