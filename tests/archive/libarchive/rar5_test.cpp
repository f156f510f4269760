// SPDX-License-Identifier: MIT
// RAR 5 archives from the tests' writer: what our reading of the headers
// lists, what libarchive decodes, and what is refused before it is asked.
#include <gtest/gtest.h>

#include <algorithm>

#include "archive/libarchive/libarchive_reader.h"
#include "archive/libarchive/rar_headers.h"
#include "support/memory_file.h"
#include "support/rar5_writer.h"
#include "support/test_support.h"

using namespace nolt;
using namespace nolt::base;
using namespace nolt::archive;

namespace {

using namespace nolt::archive;
using rar5_writer::stored;
using testing_support::Bytes;
using testing_support::MemoryFile;
using testing_support::patternBytes;

// The format check does not stop the test, so a wrong format is reported along with whatever the
// listing then gives.
Listing listed(const Bytes& archive) {
  MemoryFile file(archive);
  EXPECT_EQ(rarFormatOf(file), base::Container::Rar5);
  return listArchive(file, base::Container::Rar5);
}

// Member i decoded from a file of its own, which shows how far the
// decoding read.
struct Decoded {
  Extracted result;
  Bytes bytes;
  // One past the last byte read, as the comparison with a block's offset plus length relies on.
  std::uint64_t furthest = 0;
  std::size_t reads = 0;
};

// The listing is made beforehand from another file object, so the read counters here start at zero
// and show the decoder's work alone. The listing need not match the bytes given, which the test of
// cut data uses.
Decoded decode(const Bytes& archive, const Listing& listing, std::size_t i) {
  MemoryFile file(archive);
  Decoded d;
  // The buffer takes its size from the listing, so the decoder is offered exactly as much room as
  // the headers declare.
  d.bytes.assign(listing.members[i].size, 0);
  MemberDecoder decoder(file, listing);
  d.result = decoder.extract(i, d.bytes.data(), std::uint32_t(d.bytes.size()));
  d.furthest = file.furthest();
  d.reads = file.reads();
  return d;
}

TEST(Rar5, MembersAreListedAndDecoded) {
  rar5_writer::Member noCrc = stored("dir/b.sv", patternBytes(40000, 2));
  // Without a stored CRC the listing has no value to show, yet the member must still decode as
  // Done.
  noCrc.storeCrc = false;
  rar5_writer::Member dir = stored("dir", {});
  dir.directory = true;
  const Bytes archive = rar5_writer::writeArchive({stored("a.bin", patternBytes(32768, 1)), dir, noCrc});
  const Listing listing = listed(archive);
  ASSERT_EQ(listing.error, "");
  ASSERT_EQ(listing.members.size(), 3u);
  EXPECT_EQ(listing.members[0].name, "a.bin");
  EXPECT_EQ(listing.members[0].size, 32768u);
  EXPECT_EQ(listing.members[0].crc, testing_support::zlibCrc(patternBytes(32768, 1)));
  EXPECT_TRUE(listing.members[1].directory);
  EXPECT_EQ(listing.members[2].name, "dir/b.sv");
  EXPECT_FALSE(listing.members[2].crc);

  const Decoded first = decode(archive, listing, 0);
  EXPECT_EQ(first.result.outcome, Outcome::Done);
  EXPECT_EQ(first.bytes, patternBytes(32768, 1));
  // A directory is a listed member with an index of its own, but asking for its bytes gives
  // NoData, not a failure.
  EXPECT_EQ(decode(archive, listing, 1).result.outcome, Outcome::NoData);
  const Decoded third = decode(archive, listing, 2);
  EXPECT_EQ(third.result.outcome, Outcome::Done);
  EXPECT_EQ(third.bytes, patternBytes(40000, 2));
  // Decoding reads the archive's head and the member's own block only.
  EXPECT_EQ(third.furthest, listing.members[2].block.offset + listing.members[2].block.length);
}

// Each archive holds a member with the dictionary under test and a small one after it, so the
// second outcome shows whether a refusal stays with its member or spreads through a solid stream.
TEST(Rar5, DeclaredDictionaryAboveTheLimitIsRefusedUnread) {
  struct Case {
    unsigned bits;  // 128 KiB << bits
    bool solid;
    Outcome first, second;
  };
  // The limit is 48 MiB: 32 MiB (bits 8) is within it, 64 MiB (bits 9) not.
  for (const Case c : {Case{8, false, Outcome::Done, Outcome::Done}, Case{9, false, Outcome::Memory, Outcome::Done},
                       Case{31, false, Outcome::Memory, Outcome::Done},
                       // In a solid stream the second member is decoded after the first.
                       Case{9, true, Outcome::Memory, Outcome::Memory}}) {
    SCOPED_TRACE(c.bits);
    rar5_writer::Member big = stored("big.bin", patternBytes(32768, 3));
    big.dictionaryBits = c.bits;
    rar5_writer::Options options;
    options.solid = c.solid;
    const Bytes archive = rar5_writer::writeArchive({big, stored("small.bin", patternBytes(32768, 4))}, options);
    const Listing listing = listed(archive);
    ASSERT_EQ(listing.members.size(), 2u);
    // The shift needs 64 bits: with 31 it gives 2^17 << 31 = 2^48 bytes, which a 32-bit value
    // would lose.
    EXPECT_EQ(listing.members[0].memory, std::uint64_t{128 * 1024} << c.bits);
    const Decoded first = decode(archive, listing, 0);
    EXPECT_EQ(first.result.outcome, c.first);
    if (c.first == Outcome::Memory) {
      // No read at all means the refusal rests on the listing alone, before any of the archive is
      // touched.
      EXPECT_EQ(first.reads, 0u);
    }
    // This uses a new decoder that was never asked for the first member, so in the solid case the
    // refusal comes from what the listing says about the member before it.
    EXPECT_EQ(decode(archive, listing, 1).result.outcome, c.second);
  }
}

TEST(Rar5, EncryptedAndSplitMembersAreRefusedUnread) {
  rar5_writer::Member locked = stored("locked.bin", patternBytes(32768, 5));
  locked.encrypted = true;
  rar5_writer::Member from = stored("from.bin", patternBytes(32768, 6));
  from.splitBefore = true;
  rar5_writer::Member into = stored("into.bin", patternBytes(32768, 7));
  into.splitAfter = true;
  rar5_writer::Options volume;
  volume.volume = true;
  // The whole member stands between refused ones, so its Done shows that neighbours which cannot
  // be decoded do not hold it back.
  const Bytes archive = rar5_writer::writeArchive({locked, from, stored("whole.bin", patternBytes(32768, 8)), into}, volume);
  const Listing listing = listed(archive);
  ASSERT_EQ(listing.members.size(), 4u);
  EXPECT_TRUE(listing.members[0].encrypted);
  EXPECT_TRUE(listing.members[1].continuedFromVolume);
  EXPECT_TRUE(listing.members[3].continuesInVolume);
  const Outcome expected[] = {Outcome::Encrypted, Outcome::Volume, Outcome::Done, Outcome::Volume};
  for (std::size_t i = 0; i < 4; ++i) {
    const Decoded d = decode(archive, listing, i);
    EXPECT_EQ(d.result.outcome, expected[i]) << i;
    if (expected[i] != Outcome::Done) {
      // Encryption and splitting are known from the listed flags, so the file must stay unread
      // here too.
      EXPECT_EQ(d.reads, 0u);
    }
  }
}

TEST(Rar5, HeadersThatCannotBeReadAreReported) {
  const Bytes good = rar5_writer::writeArchive({stored("a.bin", patternBytes(100, 1))});
  rar5_writer::Options encrypted;
  encrypted.encryptedHeaders = true;
  EXPECT_TRUE(listed(rar5_writer::writeArchive({}, encrypted)).headersEncrypted);

  Bytes badCrc = good;
  // Five characters are searched for, without the terminating zero. Flipping the lowest bit of the
  // first turns "a" into "`", so the header no longer agrees with its CRC.
  const char name[] = "a.bin";
  *std::search(badCrc.begin(), badCrc.end(), name, name + 5) ^= 1;
  EXPECT_EQ(listed(badCrc).error, "header CRC mismatch");

  // The main header ends at 8 + 4 + 1 + 3 = 16, so 20 bytes keep just the four CRC bytes of the
  // file header and nothing of its size or fields.
  const Bytes cut(good.begin(), good.begin() + 20);  // inside the file header
  EXPECT_EQ(listed(cut).error, "truncated header");

  // The main header (CRC at 8, size 3 at 12, fields from 13) made a file
  // header, its CRC made right: no main header comes first.
  Bytes noMain = good;
  noMain[13] = 2;
  // The CRC covers the size byte and the three field bytes, 12 to 15. Left as it was, it would no
  // longer match, and the CRC error would hide the one wanted here.
  const std::uint32_t crc = testing_support::zlibCrc(Bytes(noMain.begin() + 12, noMain.begin() + 16));
  // The CRC is stored lowest byte first, at 8 to 11.
  for (int i = 0; i < 4; ++i) noMain[8 + i] = std::uint8_t(crc >> (8 * i));
  EXPECT_EQ(listed(noMain).error, "damaged file header");
}

TEST(Rar5, DataCutShortIsAFailureNotAnOverrun) {
  const Bytes whole = rar5_writer::writeArchive({stored("a.bin", patternBytes(32768, 1))});
  // Listed from the whole archive, so the member still promises 32768 bytes that the cut file
  // cannot supply. The decoder has to notice the early end itself and give a reason with the
  // failure.
  const Listing listing = listed(whole);
  const Bytes cut(whole.begin(), whole.end() - 1000);
  const Decoded d = decode(cut, listing, 0);
  EXPECT_EQ(d.result.outcome, Outcome::Failed);
  EXPECT_NE(d.result.detail, "");
}

}  // namespace
