// SPDX-License-Identifier: MIT
// The archive a zip run writes for one image: written whole and read back
// with its member's size, CRC-32 and hash checked, or a reason; and the
// test that tells an archive already in the form, of the right member.
#include "organise/zip_image.h"

#include <gtest/gtest.h>

#include "archive/zip/torrentzip_form.h"
#include "archive/zip/zip_builder.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace nolt;
using testing_support::Bytes;
using testing_support::readBytes;
using testing_support::TempDir;
using testing_support::writeBytes;

TEST(ZipImage, WritesTheArchiveAndChecksItOnReadingBack) {
  TempDir dir;
  platform::FileSystem& fs = platform::systemFileSystem();
  const Bytes image = testing_support::imageWithCrc(0x8dbb2c53);
  const base::Digest sha1 = base::computeDigest(base::HashKind::Sha1, image);
  base::Digest wrong = sha1;
  wrong.bytes[0] ^= 1;
  const archive::ZlibApi zlib;
  struct Case {
    const char* what;
    base::Digest hash;
    bool taken;  // something holds the name already
    std::string why;
  };
  const fs::path at = dir.path() / "a.zip";
  const std::vector<Case> cases = {
      {"no hash", {}, false, ""},
      {"its hash", sha1, false, ""},
      {"another hash", wrong, false, "its member unpacks with the wrong SHA-1"},
      {"a name held", {}, true, "its archive " + at.string() + " cannot be created"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(at);
    if (c.taken) writeBytes(at, Bytes{7});
    EXPECT_EQ(organise::writeCheckedZip(fs, zlib, at.string(), {"Alien.bin", image, c.hash}), c.why);
    if (c.taken) {
      EXPECT_EQ(readBytes(at), Bytes{7});  // never replaced
      continue;
    }
    const auto check = archive::checkTorrentZip(readBytes(at));
    EXPECT_TRUE(check.inForm) << check.why;
    EXPECT_EQ(check.names, std::vector<std::string>{"Alien.bin"});
    EXPECT_EQ(organise::isTorrentZipOf(fs, at.string(), "Alien.bin"), std::optional<bool>(true));
    EXPECT_EQ(organise::isTorrentZipOf(fs, at.string(), "alien.bin"), std::optional<bool>(false));
  }
  // An archive of the same member in another form is rewritten; one that
  // cannot be read is not told either way.
  writeBytes(dir.path() / "other.zip", zip_test::buildZip({zip_test::deflated("Alien.bin", image)}).bytes);
  EXPECT_EQ(organise::isTorrentZipOf(fs, (dir.path() / "other.zip").string(), "Alien.bin"), std::optional<bool>(false));
  EXPECT_EQ(organise::isTorrentZipOf(fs, (dir.path() / "none.zip").string(), "Alien.bin"), std::nullopt);
}

}  // namespace
