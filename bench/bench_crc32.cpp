// SPDX-License-Identifier: MIT
// CRC-32 of one image-sized buffer and of a large one through the entry point
// identification uses (libdeflate where the build has it), beside zlib's crc32.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "base/crc32.h"

using namespace nolt;
using namespace nolt::base;

namespace {

std::vector<std::uint8_t> buffer(std::size_t n) {
  std::vector<std::uint8_t> b(n);
  std::uint32_t x = 12345;
  for (auto& c : b) c = std::uint8_t((x = x * 1103515245u + 12345u) >> 24);
  return b;
}

void BM_NoltCrc32(benchmark::State& state) {
  const auto b = buffer(std::size_t(state.range(0)));
  if (computeCrc32(0, b.data(), b.size()) != crc32(0L, b.data(), uInt(b.size()))) throw std::logic_error("CRC differs from zlib");
  for (auto _ : state) benchmark::DoNotOptimize(computeCrc32(0, b.data(), b.size()));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
}

void BM_ZlibCrc32(benchmark::State& state) {
  const auto b = buffer(std::size_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(crc32(0L, b.data(), uInt(b.size())));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
}

BENCHMARK(BM_NoltCrc32)->Arg(65536)->Arg(4 << 20);
BENCHMARK(BM_ZlibCrc32)->Arg(65536)->Arg(4 << 20);

}  // namespace
