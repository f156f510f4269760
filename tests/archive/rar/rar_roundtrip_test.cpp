// SPDX-License-Identifier: MIT
// Our reader lists and extracts the writer's archives (every construct of
// RAR 2.0 streams, audio with 1 to 4 channels, solid streams, members larger
// than the window) to exactly the bytes the writer encoded.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "archive/rar/rar_reader.h"
#include "archive/rar/rar_sample_archives.h"
#include "support/memory_file.h"

using namespace nolt;
using namespace nolt::archive;

namespace {

class RarRoundTrip : public ::testing::TestWithParam<rar_samples::Sample> {};

TEST_P(RarRoundTrip, ReaderListsAndExtractsTheWrittenBytes) {
  const rar_samples::Sample& sample = GetParam();
  const rar_writer::Archive archive = rar_writer::writeArchive(sample.members, sample.options);
  sample.covers(archive.stats);
  testing_support::MemoryFile file(archive.bytes);

  RarReader reader;
  const std::vector<RarEntry> entries = rarListEntries(file);
  ASSERT_EQ(entries.size(), sample.members.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const rar_writer::Bytes& content = archive.contents[i];
    EXPECT_EQ(entries[i].name, sample.members[i].name);
    EXPECT_EQ(entries[i].unpackedSize, content.size());
    EXPECT_EQ(entries[i].fileCrc, rar_writer::crc32(content.data(), content.size())) << entries[i].name;
  }
  // Last member first: in a solid archive every wanted member but the first
  // needs the members before it decoded again, without their bytes. Then in
  // archive order, each going on from the one before.
  std::vector<std::size_t> order(entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = order.size() - 1 - i;
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i : order) {
      const RarExtractResult r = rarExtractMember(reader, file, sample.members[i].name);
      ASSERT_TRUE(r.ok) << sample.members[i].name;
      EXPECT_EQ(r.length, archive.contents[i].size()) << sample.members[i].name;
      const rar_writer::Bytes got(r.buffer.begin(),
                                  r.buffer.begin() + std::min<std::size_t>(r.length, r.buffer.size()));
      EXPECT_EQ(rar_samples::difference(got, archive.contents[i]), "") << sample.members[i].name;
    }
    std::reverse(order.begin(), order.end());
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, RarRoundTrip, ::testing::ValuesIn(rar_samples::allSamples()),
                         [](const ::testing::TestParamInfo<rar_samples::Sample>& p) { return p.param.name; });

}  // namespace
