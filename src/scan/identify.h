#pragma once
#include <cstdint>
#include <string>

#include "scan/candidate.h"

struct RunContext;

inline constexpr std::uint32_t kSmallestImage = 32768;
inline constexpr std::uint32_t kLargestImage = 66560;
// The header that a continuation part of a split image may carry.
inline constexpr std::uint32_t kPartHeader = 512;

// Identifies an image whose bytes stand at the start of the work buffer
// (unless its CRC is preset): hands it to the rename engine and writes the
// scan listing line.
void identifyImage(RunContext& ctx, Candidate image);

// Appends the continuation parts of a split image after its first length
// bytes, writes the joined image beside it and returns the new length.
std::uint32_t joinMultipart(RunContext& ctx, const std::string& name, std::uint32_t length);
