#pragma once
#include <cstdint>
#include <string>
struct RunContext;

inline constexpr std::uint32_t kSmallestImage = 32768;
inline constexpr std::uint32_t kLargestImage = 66560;

// Identifies the image of length bytes at the start of the work buffer (or
// by ctx.source.presetCrc): hands it to the rename engine and writes the
// scan listing line.
void identifyImage(RunContext& ctx, const std::string& name, std::uint32_t length);

// Appends the continuation parts of a split image after its first length
// bytes, writes the joined image beside it and returns the new length.
std::uint32_t joinMultipart(RunContext& ctx, const std::string& name, std::uint32_t length);
