// SPDX-License-Identifier: MIT
// One reader kept across the extractions of an archive continues where the
// last extraction stopped, yet every member decodes to exactly what a new
// reader gives: in any order, after any other archive, damaged or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "archive/rar/rar_reader.h"
#include "archive/rar/rar_sample_archives.h"
#include "support/memory_file.h"

using namespace nolt;
using namespace nolt::archive;

namespace {

using Bytes = std::vector<std::uint8_t>;

RarExtractResult freshExtraction(const Bytes& archive, const std::string& member) {
  testing_support::MemoryFile file(archive);
  RarReader reader;
  return rarExtractMember(reader, file, member);
}

void expectSame(const RarExtractResult& got, const RarExtractResult& want, const std::string& where) {
  EXPECT_EQ(got.ok, want.ok) << where;
  EXPECT_EQ(got.length, want.length) << where;
  EXPECT_TRUE(got.buffer == want.buffer) << where << ": " << rar_samples::difference(got.buffer, want.buffer);
}

// Damaged copies: packed bytes changed here and there, and the archive cut
// short in its middle, where a stream runs out.
std::vector<Bytes> damagedCopies(const Bytes& archive, std::uint32_t seed) {
  std::vector<Bytes> out;
  std::mt19937 random(seed);
  for (int copy = 0; copy < 3; ++copy) {
    Bytes b = archive;
    for (int k = 0; k < 4; ++k) {
      const std::size_t at = 60 + random() % (b.size() > 60 ? b.size() - 60 : 1);
      if (at < b.size()) b[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
    }
    out.push_back(std::move(b));
  }
  out.emplace_back(archive.begin(), archive.begin() + static_cast<std::ptrdiff_t>(archive.size() / 2));
  out.emplace_back(archive.begin(), archive.begin() + static_cast<std::ptrdiff_t>(archive.size() * 9 / 10));
  return out;
}

// Orders in which a run may ask for the members: as listed (a scan),
// backwards, each twice, and shuffled.
std::vector<std::vector<std::string>> requestOrders(const std::vector<std::string>& names, std::uint32_t seed) {
  std::vector<std::vector<std::string>> orders{names, {names.rbegin(), names.rend()}, {}, names};
  for (const auto& n : names) {
    orders[2].push_back(n);
    orders[2].push_back(n);
  }
  std::mt19937 random(seed);
  std::shuffle(orders[3].begin(), orders[3].end(), random);
  return orders;
}

TEST(RarResume, EveryOrderGivesWhatANewReaderGives) {
  // One reader for everything: each archive starts after whatever the one
  // before left in it.
  RarReader shared;
  std::uint32_t seed = 1;
  for (const rar_samples::Sample& sample : rar_samples::allSamples()) {
    const Bytes written = rar_writer::writeArchive(sample.members, sample.options).bytes;
    // Damaged copies of the small archives only: the large ones add time,
    // not cases.
    std::vector<Bytes> archives = written.size() < 200000 ? damagedCopies(written, seed) : std::vector<Bytes>{};
    archives.insert(archives.begin(), written);
    std::vector<std::string> names;
    for (const auto& m : sample.members) names.push_back(m.name);
    for (std::size_t a = 0; a < archives.size(); ++a) {
      for (const auto& order : requestOrders(names, ++seed)) {
        testing_support::MemoryFile file(archives[a]);
        rarStartArchive(shared);
        for (const std::string& name : order) {
          expectSame(rarExtractMember(shared, file, name), freshExtraction(archives[a], name),
                     sample.name + " copy " + std::to_string(a) + " " + name);
        }
      }
    }
  }
}

TEST(RarResume, MembersInArchiveOrderReadTheArchiveOnce) {
  for (const rar_samples::Sample& sample : rar_samples::allSamples()) {
    if (!sample.options.solid) continue;
    const rar_writer::Archive archive = rar_writer::writeArchive(sample.members, sample.options);
    testing_support::MemoryFile file(archive.bytes);
    RarReader reader;
    for (std::size_t i = 0; i < sample.members.size(); ++i) {
      const RarExtractResult r = rarExtractMember(reader, file, sample.members[i].name);
      ASSERT_TRUE(r.ok);
      EXPECT_TRUE(r.buffer == archive.contents[i]) << sample.name << " " << sample.members[i].name;
    }
    // Headers are read again at each start; packed data only once.
    EXPECT_LT(file.bytesRead(), archive.bytes.size() + 2048) << sample.name;

    // Asking again for a member already passed decodes from the start.
    const std::uint64_t before = file.bytesRead();
    const RarExtractResult again = rarExtractMember(reader, file, sample.members.back().name);
    EXPECT_TRUE(again.buffer == archive.contents.back()) << sample.name;
    EXPECT_GT(file.bytesRead() - before, archive.bytes.size() / 2) << sample.name;
  }
}

TEST(RarResume, ADamagedArchiveReadsNothingAnEarlierArchiveLeft) {
  // The first archive fills the decoder's input and window. The second is
  // cut a few bytes into its packed data: its table block reads on past
  // them, into what the input buffer holds, which must be nothing of the
  // first archive.
  const auto samples = rar_samples::allSamples();
  const auto sampleNamed = [&](const std::string& name) {
    return *std::find_if(samples.begin(), samples.end(), [&](const auto& s) { return s.name == name; });
  };
  const rar_samples::Sample& first = sampleNamed("Solid");
  const rar_samples::Sample& second = sampleNamed("EveryLzConstruct");
  const Bytes firstBytes = rar_writer::writeArchive(first.members, first.options).bytes;
  const Bytes whole = rar_writer::writeArchive(second.members, second.options).bytes;
  testing_support::MemoryFile wholeFile(whole);
  const std::size_t dataStart = whole.size() - rarListEntries(wholeFile).at(0).packedSize;
  for (std::size_t kept : {3u, 40u, 400u}) {
    const Bytes damaged(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(dataStart + kept));
    RarReader reader;
    testing_support::MemoryFile firstFile(firstBytes);
    for (const auto& m : first.members) ASSERT_TRUE(rarExtractMember(reader, firstFile, m.name).ok);
    rarStartArchive(reader);
    testing_support::MemoryFile file(damaged);
    const std::string name = second.members[0].name;
    expectSame(rarExtractMember(reader, file, name), freshExtraction(damaged, name), std::to_string(kept));
  }
}

}  // namespace
