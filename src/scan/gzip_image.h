#pragma once
#include <cstdint>
#include <string>
struct RunContext;
// A file whose name ends in ".gz": the gzip image it holds is identified,
// from its trailer in list runs; a file that is not gzip data is read
// plainly when its name has an image extension.
void handleGzipFile(RunContext& ctx, const std::string& name, std::uint32_t length);
