// SPDX-License-Identifier: MIT
// The archives our writer produces are extracted by an independent RAR
// extractor (unar, run as a black box) to exactly the bytes the writer meant:
// this is what lets the writer's archives stand as fixtures for our reader.
// POSIX only: unar is a POSIX program, run through the shell.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "archive/rar/rar_sample_archives.h"
#include "support/test_support.h"

using namespace nolt;
using namespace nolt::base;

namespace {

namespace fs = std::filesystem;
using testing_support::readBytes;
using testing_support::readText;
using testing_support::TempDir;
using testing_support::writeBytes;

bool haveUnar() { return std::system("command -v unar >/dev/null 2>&1") == 0; }

// Extracts the whole archive into dir; returns unar's exit status, its
// output in log.
int runUnar(const fs::path& archive, const fs::path& dir, std::string& log) {
  const fs::path logFile = archive.parent_path() / "unar.log";
  const std::string cmd = "unar -q -D -f -o '" + dir.string() + "' '" + archive.string() + "' >'" + logFile.string() + "' 2>&1";
  const int status = std::system(cmd.c_str());
  log = readText(logFile);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class RarOracle : public ::testing::TestWithParam<rar_samples::Sample> {};

TEST_P(RarOracle, UnarExtractsExactlyTheWrittenBytes) {
  ASSERT_TRUE(haveUnar()) << "unar is not installed; run scripts/install-deps.sh test";
  const rar_samples::Sample& sample = GetParam();
  const rar_writer::Archive archive = rar_writer::writeArchive(sample.members, sample.options);
  sample.covers(archive.stats);

  TempDir tmp;
  writeBytes(tmp.path() / "sample.rar", archive.bytes);
  std::string log;
  ASSERT_EQ(runUnar(tmp.path() / "sample.rar", tmp.path() / "out", log), 0) << log;
  for (std::size_t i = 0; i < sample.members.size(); ++i) {
    const fs::path out = tmp.path() / "out" / sample.members[i].name;
    ASSERT_TRUE(fs::exists(out)) << sample.members[i].name << "\n" << log;
    EXPECT_EQ(rar_samples::difference(readBytes(out), archive.contents[i]), "") << sample.members[i].name;
  }
}

// unar checks each member's CRC-32: a member whose stored CRC does not match
// its bytes is reported, so a passing extraction also proves our CRCs.
TEST(RarOracleSelfCheck, UnarRejectsAMemberWithAWrongCrc) {
  ASSERT_TRUE(haveUnar()) << "unar is not installed; run scripts/install-deps.sh test";
  const rar_writer::Bytes text = rar_writer::sampleText(5000, 4);
  rar_writer::Archive archive =
      rar_writer::writeArchive({rar_writer::compressedMember("T.TXT", {rar_writer::greedy(text)})});
  // The file CRC sits 16 bytes into the file header, after marker and archive header.
  archive.bytes[7 + 13 + 16] ^= 0x01;
  TempDir tmp;
  writeBytes(tmp.path() / "bad.rar", archive.bytes);
  std::string log;
  EXPECT_NE(runUnar(tmp.path() / "bad.rar", tmp.path() / "out", log), 0) << log;
}

std::vector<rar_samples::Sample> unarSamples() {
  std::vector<rar_samples::Sample> v;
  for (auto& s : rar_samples::allSamples())
    if (s.unarAgrees) v.push_back(std::move(s));
  return v;
}

INSTANTIATE_TEST_SUITE_P(Samples, RarOracle, ::testing::ValuesIn(unarSamples()),
                         [](const ::testing::TestParamInfo<rar_samples::Sample>& p) { return p.param.name; });

}  // namespace

#endif  // _WIN32
