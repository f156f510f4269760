// SPDX-License-Identifier: MIT
// Extraction speed of our RAR reader on archives from the test writer, read
// from memory: LZ data, audio data, and a solid archive whose last member
// needs every member before it decoded. With NOLTSV_RAR_BENCH_DIR set, the
// archives (and a list of their unpacked sizes) are left in that directory,
// so that bench/rar_vs_unar.sh can time another extractor on the same files.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/support/memory_file.h"
#include "archive/rar/rar_reader.h"

// Benchmarks link only the core library, so the writer is compiled in here.
#include "../tests/support/rar_writer.cpp"

using namespace nolt;
using namespace nolt::base;
using namespace nolt::archive;

namespace {

namespace fs = std::filesystem;
using namespace rar_writer;

struct BenchArchive {
  Bytes bytes;
  std::string member;     // the member extracted (the last one)
  std::size_t decoded;    // bytes decoded to get it (all members for a solid archive)
};

std::vector<Token> mixed(std::size_t size, std::uint32_t seed) {
  // Text with stretches of noise, tables renewed every 512 KiB.
  std::vector<Token> t;
  for (std::size_t done = 0; done < size; done += 512 * 1024) {
    if (done) t.push_back(lzTables(true));
    Bytes chunk = sampleText(448 * 1024, seed + static_cast<std::uint32_t>(done));
    const Bytes other = sampleAudio(64 * 1024, 1, seed);
    chunk.insert(chunk.end(), other.begin(), other.end());
    t.push_back(greedy(chunk));
  }
  return t;
}

void save(const fs::path& p, const Bytes& bytes) {
  std::FILE* f = std::fopen(p.string().c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);
}

const std::vector<BenchArchive>& archives() {
  static const std::vector<BenchArchive> list = [] {
    const char* env = std::getenv("NOLTSV_RAR_BENCH_DIR");
    const fs::path dir = env && *env ? fs::path(env) : fs::temp_directory_path() / "noltsv-rar-bench";
    fs::create_directories(dir);
    std::vector<BenchArchive> out;
    std::string sizes;
    auto add = [&](const std::string& name, const std::vector<Member>& members, const ArchiveOptions& options) {
      const Archive a = writeArchive(members, options);
      const fs::path p = dir / (name + ".rar");
      save(p, a.bytes);
      std::size_t total = 0;
      for (const Bytes& c : a.contents) total += c.size();
      out.push_back({a.bytes, members.back().name, options.solid ? total : a.contents.back().size()});
      sizes += name + " " + std::to_string(total) + "\n";
    };
    add("lz", {compressedMember("LZ.BIN", mixed(4u << 20, 1))}, {});
    add("audio", {compressedMember("AUDIO.RAW", {audioTables(2), audio(sampleAudio(4u << 20, 2, 5))})}, {});
    std::vector<Member> solid;
    for (std::uint32_t i = 0; i < 4; ++i) solid.push_back(compressedMember("PART" + std::to_string(i) + ".BIN", mixed(1u << 20, 10 + i)));
    add("solid", solid, {true});
    const Bytes sizesBytes(sizes.begin(), sizes.end());
    save(dir / "sizes.txt", sizesBytes);
    return out;
  }();
  return list;
}

void BM_RarExtract(benchmark::State& state, std::size_t index) {
  const BenchArchive& a = archives()[index];
  RarReader reader;
  // The archive is read from memory: the decoder's time, not the disk's.
  testing_support::MemoryFile file(a.bytes);
  for (auto _ : state) {
    const RarExtractResult r = rarExtractMember(reader, file, a.member);
    if (!r.ok) {
      state.SkipWithError("extraction failed");
      break;
    }
    benchmark::DoNotOptimize(r.buffer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * a.decoded));
}

}  // namespace

BENCHMARK_CAPTURE(BM_RarExtract, lz, std::size_t{0})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RarExtract, audio, std::size_t{1})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RarExtract, solid, std::size_t{2})->Unit(benchmark::kMillisecond);
