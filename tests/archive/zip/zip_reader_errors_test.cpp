// SPDX-License-Identifier: MIT
// Damaged and unsupported archives, built byte by byte: each one gives its
// exact printed message, its exact log line and the right return value,
// and the zlib stream is always released.
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>

#include "archive/fast_inflate.h"
#include "archive/zip/zip_builder.h"
#include "archive/zip/zip_reader.h"
#include "archive/zip/zip_reported.h"
#include "support/deflate_writer.h"
#include "support/test_support.h"

using namespace nolt;
using namespace nolt::base;
using namespace nolt::archive;

namespace {

using namespace testing_support;
using namespace zip_test;

// The three general sentences the console may show. The exact failing step goes only to the log,
// so several different steps share one sentence here.
const std::string kCorrupt = "The zipfile seems to be corrupt, please check it";
const std::string kUnsupported = "The format of this zipfile is not supported, please recompress it";
const std::string kFilesystem = "Your filesystem seems to be corrupt, please check it";

// zlib seen through a counter, to show that every stream that was set up
// is ended again, and what the reader asks of zlib.
struct ZlibCalls {
  // Counts only set-ups that zlib itself accepted, while ends counts each call to inflateEnd. The
  // two are equal only if no stream leaks and none is ended without having been set up.
  int inits = 0;
  int ends = 0;
  int initResult = Z_OK;  // anything else: the set-up fails with it
  int endResult = Z_OK;   // anything else: reported by inflateEnd
  std::string version;
  int windowBits = 0;
  int streamSize = 0;
};
// Global because the two counting functions are plain functions that receive no context. Each test
// starts by assigning a fresh ZlibCalls; otherwise counts and forced results would carry over from
// the test before.
ZlibCalls calls;

// The arguments are recorded before the forced failure is checked, so they are known even when
// set-up fails. A forced failure returns without touching the stream and without counting, so no
// matching end is expected for it.
int countingInit(z_streamp s, int bits, const char* version, int size) {
  calls.version = version;
  calls.windowBits = bits;
  calls.streamSize = size;
  if (calls.initResult != Z_OK) return calls.initResult;
  int r = inflateInit2_(s, bits, version, size);
  if (r == Z_OK) ++calls.inits;
  return r;
}
// The real inflateEnd runs even when a failure is to be reported, so the stream's memory is freed
// either way and only the returned value changes.
int countingEnd(z_streamp s) {
  ++calls.ends;
  int r = inflateEnd(s);
  return calls.endResult != Z_OK ? calls.endResult : r;
}

// Replaces only set-up and end; the other members of ZlibApi keep their defaults, including
// wholeBuffer, which tests clear themselves when zlib alone must do the work.
ZlibApi countingZlib() {
  ZlibApi api;
  api.inflateInit2_ = &countingInit;
  api.inflateEnd = &countingEnd;
  return api;
}

// zlib alone inflates while it lives, for the tests of zlib's own path.

Bytes image(std::size_t n = 5000) {
  // Compressible but not trivial.
  Bytes b = patternBytes(n, 7);
  // Two bytes out of three become i / 64, a value that holds for 64 positions, and each third byte
  // keeps its pattern value. Bytes 128 and 130 are both 2, for example, while byte 129 stays as it
  // was.
  for (std::size_t i = 0; i < n; ++i)
    if (i % 3) b[i] = std::uint8_t(i / 64);
  return b;
}

// Both builders give one 5000-byte entry named game.bin. They return Built rather than plain bytes
// because the cases need its header offsets to know where to patch.
Built oneStored() { return buildZip({stored("game.bin", image())}); }
Built oneDeflated() { return buildZip({deflated("game.bin", image())}); }

// The call at which the error must appear. The calls before it have to succeed, so a case also
// shows that the damage is not noticed too early.
enum class Stage { Open, Next, Read };

// One damaged archive and all that must be seen of it. A null make writes no file at all, which is
// how the Missing case is expressed.
struct Case {
  const char* label;
  std::function<Bytes()> make;
  Stage stage;
  int readResult;  // for Stage::Read
  // Printed on the console after the line that names the archive; step below goes to the log
  // instead.
  std::string general;
  std::string step;
  // Detail lines are written only if the log was open before the error. InflatesShort and
  // InflatesShortLogClosed read the same damaged bytes and differ only in this flag and the detail
  // they expect.
  bool logAlreadyOpen = false;
  std::string detail = "";
};

// GoogleTest finds this by argument-dependent lookup and shows the label in failures, instead of a
// dump of the object's bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.label; }

class ZipErrorCase : public ::testing::TestWithParam<Case> {};

// Runs open, next and read up to the stage of the case, then compares the whole console output and
// the whole log file. Since both are compared for equality, a message printed twice fails as
// surely as a missing one.
TEST_P(ZipErrorCase, ReportsExactlyOnce) {
  const Case& c = GetParam();
  TempDir dir;
  // The archive is opened by its bare name, and the messages must repeat that name as given, so
  // the working directory has to be the temporary one.
  ScopedCwd cwd(dir.path());
  // Errors are printed whatever the options (quiet included): the
  // reporting takes none.
  Reporting r(dir.path());
  CapturedConsole& console = r.run.console;
  r.zlib = countingZlib();
  calls = ZlibCalls{};
  if (c.make) writeBytes(dir.path() / "bad.zip", c.make());
  if (c.logAlreadyOpen) {
    ASSERT_TRUE(r.zipErrors.open());
  }

  std::unique_ptr<ZipArchive> a = openZip(r, "bad.zip");
  if (c.stage == Stage::Open) {
    EXPECT_EQ(a, nullptr);
  } else {
    ASSERT_NE(a, nullptr) << console.out();
    const ZipEntry* e = nextZipEntry(r, *a);
    if (c.stage == Stage::Next) {
      EXPECT_EQ(e, nullptr);
    } else {
      ASSERT_NE(e, nullptr) << console.out();
      // Room for the entry plus a guard that must stay untouched.
      Bytes buffer(std::size_t(e->uncompressedSize) + 256, 0xA5);
      EXPECT_EQ(readZipEntry(r, *a, *e, buffer.data()), c.readResult);
      // Starts at the size the directory claims, not at what the stream would produce. In
      // InflatesLong the entry claims 4000 bytes but its stream holds 5000, so bytes 4000 to 4255
      // must still be 0xA5.
      for (std::size_t i = e->uncompressedSize; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xA5) << i;
    }
    closeZip(std::move(a));
  }
  // The log is closed before it is read back below, so that everything written to it is in the
  // file.
  r.zipErrors.close(r.run.services.console.err);

  EXPECT_EQ(console.out(), "Error in zipfile bad.zip\n" + c.general + "\n");
  EXPECT_EQ(console.err(), "");
  EXPECT_EQ(readText(dir.path() / "Nolt_ZIP.txt"), nativeLines(c.detail + "Error in zipfile bad.zip: " + c.step + "\n"));
  // Cases that fail before any inflating pass with both counts at zero; the others must have ended
  // each stream they set up, also on the error path.
  EXPECT_EQ(calls.inits, calls.ends);
}

// Takes the archive by value, so the damage stays in this copy. Width 16 writes two bytes; any
// other width writes four.
Bytes patched(Built z, std::size_t at, std::uint32_t value, int width) {
  if (width == 16)
    putLe16(z.bytes, at, value);
  else
    putLe32(z.bytes, at, value);
  return z.bytes;
}

// The header of the first entry, the directory and the end record.
std::size_t cd0(const Built& z) { return z.centralHeaders[0]; }

// Several cases sit one byte past a limit. A directory size of 45 is one less than the 46-byte
// fixed header. NamePastDirectory sets the name length to the directory's size minus 45, so header
// and name together overrun it by one. A local header offset of the file size minus 29 leaves 29
// bytes for a 30-byte header. Offsets such as 0x90000000 exceed a signed 32-bit range and must
// fail at the seek, whereas one just beyond the file fails at the read.
const Case kCases[] = {
    {"Missing", nullptr, Stage::Open, 0, kFilesystem, "Opening for reading"},
    {"Empty", [] { return Bytes{}; }, Stage::Open, 0, kCorrupt, "Empty file"},
    {"ShortFile", [] { return Bytes(10, 'P'); }, Stage::Open, 0, kCorrupt, "Reading ECD (end of central directory)"},
    {"SignatureInTooShortFile", [] { return Bytes{'P', 'K', 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}; },
     Stage::Open, 0, kCorrupt, "Reading ECD (end of central directory)"},
    {"NoEndRecord", [] { return patternBytes(5000, 3); }, Stage::Open, 0, kCorrupt,
     "Reading ECD (end of central directory)"},
    {"ZeroEntries", [] { return buildZip({}).bytes; }, Stage::Open, 0, kUnsupported, "Cannot span disks"},
    {"DiskMismatch", [] { Built z = oneStored(); return patched(z, z.endRecord + kEndCdDisk, 1, 16); }, Stage::Open,
     0, kUnsupported, "Cannot span disks"},
    {"EntryCountMismatch", [] { Built z = oneStored(); return patched(z, z.endRecord + kEndEntriesHere, 2, 16); },
     Stage::Open, 0, kUnsupported, "Cannot span disks"},
    {"DirectoryOffsetBeyondFile",
     [] { Built z = oneStored(); return patched(z, z.endRecord + kEndCdOffset, std::uint32_t(z.bytes.size() + 100), 32); },
     Stage::Open, 0, kCorrupt, "Reading central directory"},
    {"DirectoryOffsetBeyondSeekRange",
     [] { Built z = oneStored(); return patched(z, z.endRecord + kEndCdOffset, 0x90000000u, 32); }, Stage::Open, 0,
     kCorrupt, "Seeking to central directory"},
    {"DirectorySizeBeyondFile", [] { Built z = oneStored(); return patched(z, z.endRecord + kEndCdSize, 0xFFFFFFF0u, 32); },
     Stage::Open, 0, kCorrupt, "Reading central directory"},
    {"DirectorySizeZero", [] { Built z = oneStored(); return patched(z, z.endRecord + kEndCdSize, 0, 32); }, Stage::Open,
     0, kCorrupt, "Reading central directory"},
    {"FixedHeaderPastDirectory", [] { Built z = oneStored(); return patched(z, z.endRecord + kEndCdSize, 45, 32); },
     Stage::Next, 0, kCorrupt, "Invalid filename length in directory"},
    {"NamePastDirectory",
     [] { Built z = oneStored(); return patched(z, cd0(z) + kCdNameLength, std::uint32_t(z.endRecord - cd0(z) - 45), 16); },
     Stage::Next, 0, kCorrupt, "Invalid filename length in directory"},
    {"LocalHeaderBeyondFile",
     [] { Built z = oneStored(); return patched(z, cd0(z) + kCdLocalOffset, std::uint32_t(z.bytes.size() - 29), 32); },
     Stage::Read, -1, kCorrupt, "Reading header"},
    {"LocalHeaderBeyondSeekRange",
     [] { Built z = oneStored(); return patched(z, cd0(z) + kCdLocalOffset, 0xFFFFFF00u, 32); }, Stage::Read, -1,
     kCorrupt, "Seeking to header"},
    {"StoredSizeMismatch", [] { Built z = oneStored(); return patched(z, cd0(z) + kCdCompressed, 4999, 32); },
     Stage::Read, -3, kCorrupt, "Wrong uncompressed size in store compression"},
    {"StoredEmpty", [] { return buildZip({stored("empty.bin", {})}).bytes; }, Stage::Read, -1, kCorrupt,
     "Reading compressed data"},
    {"StoredDataPastEnd",
     [] {
       Built z = oneStored();
       Bytes b = patched(z, cd0(z) + kCdCompressed, 0x00100000, 32);
       // Both sizes are raised to the same 1048576 bytes. Were only the compressed size changed,
       // the entry would fail earlier as a size mismatch with -3, and the read past the end of the
       // file would not be reached.
       putLe32(b, cd0(z) + kCdUncompressed, 0x00100000);
       return b;
     },
     Stage::Read, -1, kCorrupt, "Reading compressed data"},
    {"UnsupportedMethod", [] { Built z = oneStored(); return patched(z, cd0(z) + kCdMethod, 12, 16); }, Stage::Read, -2,
     kUnsupported, "Compression method unsupported"},
    {"VersionTooNew", [] { Built z = oneDeflated(); return patched(z, cd0(z) + kCdVersionNeeded, 45, 16); },
     Stage::Read, -2, kUnsupported, "Version too new"},
    {"OsNotSupported", [] { Built z = oneDeflated(); return patched(z, cd0(z) + kCdVersionNeeded, 20 | (3 << 8), 16); },
     Stage::Read, -2, kUnsupported, "OS not supported"},
    {"EntryOnOtherDisk", [] { Built z = oneDeflated(); return patched(z, cd0(z) + kCdDiskStart, 1, 16); }, Stage::Read,
     -2, kUnsupported, "Cannot span disks"},
    {"DeflatedSizeZero", [] { Built z = oneDeflated(); return patched(z, cd0(z) + kCdCompressed, 0, 32); }, Stage::Read,
     -3, kCorrupt, "Inflating compressed data", true, "inflate error: compressed size too small\n"},
    {"DeflatedCutShort",
     [] {
       // Stored deflate blocks: a cut stream just wants more input.
       Built z = buildZip({deflated("game.bin", image(), 0)});
       // The payload is the 5000 image bytes plus block headers, so a claim of 2000 ends in the
       // middle of the data. Nothing in those bytes is invalid, which is why the error is a lack
       // of input and not bad data.
       return patched(z, cd0(z) + kCdCompressed, 2000, 32);
     },
     Stage::Read, -3, kCorrupt, "Inflating compressed data", true, "inflate error: compressed size too small\n"},
    {"InflatesShort",
     [] { Built z = oneDeflated(); return patched(z, cd0(z) + kCdUncompressed, 5001, 32); }, Stage::Read, -3, kCorrupt,
     "Inflating compressed data", true, "zip size mismatch. 0\n"},
    {"InflatesShortLogClosed",
     [] { Built z = oneDeflated(); return patched(z, cd0(z) + kCdUncompressed, 5001, 32); }, Stage::Read, -3, kCorrupt,
     "Inflating compressed data"},
    {"CompressedBytesLeftOver",
     [] {
       // The stream ends in the first chunk while 20000 more bytes are
       // claimed; they lie in the file, so each read is full.
       Member m = deflated("game.bin", image());
       std::uint32_t real = m.compressedSize;
       m.payload.resize(m.payload.size() + 20000, 0x11);
       // The padding exceeds one 16384-byte chunk, so part of the claimed input is still unread
       // when the stream ends. The expected number is that part: with a real size of 2000 it would
       // be 22000 - 16384 = 5616.
       m.compressedSize = real + 20000;
       return buildZip({m}).bytes;
     },
     Stage::Read, -3, kCorrupt, "Inflating compressed data", true,
     "zip size mismatch. " + std::to_string(deflated("game.bin", image()).compressedSize + 20000 - 16384) + "\n"},
    {"InflatesLong",
     [] { Built z = oneDeflated(); return patched(z, cd0(z) + kCdUncompressed, 4000, 32); }, Stage::Read, -3, kCorrupt,
     "Inflating compressed data", true, "inflate error: compressed size too small\n"},
    {"BadBlockType",
     [] {
       // The lowest bits of the first byte 0xFF mark a final block of type 3, which deflate
       // reserves, so zlib refuses it at once with Z_DATA_ERROR, -3.
       Member m = stored("game.bin", Bytes(100, 0xFF));
       m.method = 8;
       return buildZip({m}).bytes;
     },
     Stage::Read, -3, kCorrupt, "Inflating compressed data", true, "inflate error: -3\n"},
    {"LengthCodeOnlyLibdeflateTakes",
     [] {
       // Fixed codes: 'A' and a match of length code 286, which libdeflate
       // reads as 258 bytes and zlib refuses.
       deflate_test::BitWriter w;
       deflate_test::FixedBlock b(w, true);
       b.symbol('A');
       b.symbol(286);
       b.distance(0, 0, 0);
       b.end();
       // The claimed content is what libdeflate would produce: one 'A', then 258 copies of it from
       // distance 1, 259 bytes in all. With the sizes in agreement, only the refused length code
       // can make the read fail.
       Member m = stored("game.bin", Bytes(259, 'A'));
       m.method = 8;
       m.payload = w.bytes();
       // Replacing the payload does not update the size kept beside it, so it is set by hand.
       m.compressedSize = std::uint32_t(m.payload.size());
       return buildZip({m}).bytes;
     },
     Stage::Read, -3, kCorrupt, "Inflating compressed data", true, "inflate error: -3\n"},
    {"DeflatedDataPastEnd",
     [] {
       Built z = oneDeflated();
       Bytes b = z.bytes;
       // Point the entry at a local header whose data start beyond the file.
       std::size_t header = b.size();
       // The name and extra lengths stay zero, so the entry's data would begin right after these
       // 30 bytes, exactly at the end of the file. Appending also leaves the offsets of the
       // earlier records unchanged. With no input to read, zlib reports Z_BUF_ERROR, -5.
       Bytes local(30, 0);
       putLe32(local, 0, 0x04034b50);
       b.insert(b.end(), local.begin(), local.end());
       putLe32(b, cd0(z) + kCdLocalOffset, std::uint32_t(header));
       return b;
     },
     Stage::Read, -3, kCorrupt, "Inflating compressed data", true, "inflate error: -5\n"},
};

// The labels become part of the test names, so each must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Table, ZipErrorCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.label); });

// The order of the members matters. The directory must exist before cwd enters it, and since
// destruction runs in reverse, it is left again before dir is destroyed. console refers into ctx
// and so has to follow it.
struct ZipReaderTest : ::testing::Test {
  TempDir dir;
  ScopedCwd cwd{dir.path()};
  Reporting ctx{dir.path()};
  CapturedConsole& console = ctx.run.console;
  ZipReaderTest() {
    ctx.zlib = countingZlib();
    calls = ZlibCalls{};
  }
  // Closes the log before reading it, so call it once the reads under test are done.
  std::string log() {
    ctx.zipErrors.close(ctx.run.services.console.err);
    return readText(dir.path() / "Nolt_ZIP.txt");
  }
};

TEST_F(ZipReaderTest, SetsUpRawInflateWithOldVersionText) {
  ctx.zlib.wholeBuffer = false;  // zlib alone, whose set-up is under test
  writeBytes("a.zip", oneDeflated().bytes);
  auto a = openZip(ctx, "a.zip");
  ASSERT_NE(a, nullptr);
  const ZipEntry* e = nextZipEntry(ctx, *a);
  ASSERT_NE(e, nullptr);
  Bytes out(e->uncompressedSize);
  ASSERT_EQ(readZipEntry(ctx, *a, *e, out.data()), 0);
  EXPECT_EQ(out, image());
  // zlib compares only the first character of this text with its own version, so a later 1.x
  // library accepts it. The structure size is checked as well, which is why it is verified below.
  EXPECT_EQ(calls.version, "1.1.3");
  // A negative value asks for raw deflate without a zlib header or checksum, as ZIP members are
  // stored; 15 stands for a 32 KiB window.
  EXPECT_EQ(calls.windowBits, -15);
  EXPECT_EQ(calls.streamSize, int(sizeof(z_stream)));
  EXPECT_EQ(calls.inits, 1);
  EXPECT_EQ(calls.ends, 1);
}

TEST_F(ZipReaderTest, InflateSetUpAndEndFailuresAreDetailed) {
  ctx.zlib.wholeBuffer = false;  // zlib alone, whose set-up is under test
  writeBytes("a.zip", oneDeflated().bytes);
  // Opened beforehand because the detail lines checked at the end are written only to a log that
  // is already open.
  ASSERT_TRUE(ctx.zipErrors.open());
  auto a = openZip(ctx, "a.zip");
  ASSERT_NE(a, nullptr);
  const ZipEntry* e = nextZipEntry(ctx, *a);
  ASSERT_NE(e, nullptr);
  Bytes out(e->uncompressedSize);

  // In the first read no stream comes into being, so nothing may be ended. In the second the data
  // inflate properly and only inflateEnd reports a failure, which must still fail the read.
  // Together that makes one set-up and one end.
  calls.initResult = Z_VERSION_ERROR;
  EXPECT_EQ(readZipEntry(ctx, *a, *e, out.data()), -3);
  calls.initResult = Z_OK;
  calls.endResult = Z_STREAM_ERROR;
  EXPECT_EQ(readZipEntry(ctx, *a, *e, out.data()), -3);
  EXPECT_EQ(calls.inits, 1);
  EXPECT_EQ(calls.ends, 1);

  const std::string line = "Error in zipfile a.zip\n" + kCorrupt + "\n";
  EXPECT_EQ(console.out(), line + line);
  EXPECT_EQ(log(),
            nativeLines("inflateInit error: -6\nError in zipfile a.zip: Inflating compressed data\n"
            "inflateEnd error: -2\nError in zipfile a.zip: Inflating compressed data\n"));
}

TEST_F(ZipReaderTest, CleanMembersNeedNoZlibStreamAndOthersGetOne) {
  // With libdeflate a clean member is inflated whole; one byte past the
  // stream's end is not clean, so zlib reads that member, and takes it as
  // it always did.
  Member padded = deflated("padded.bin", image(6000));
  // The extra byte has to be counted in the compressed size too, or the reader would not see it as
  // part of the member. It falls within the first input chunk, so no claimed input stays unread,
  // unlike in CompressedBytesLeftOver.
  padded.payload.push_back(0);
  ++padded.compressedSize;
  writeBytes("a.zip", buildZip({deflated("clean.bin", image()), padded}).bytes);
  auto a = openZip(ctx, "a.zip");
  ASSERT_NE(a, nullptr);
  // Without libdeflate the clean member goes through zlib as well. The running totals after the
  // two members are therefore 0 and 1 with it, and 1 and 2 without it.
  const int cleanInits = fast_inflate::kAvailable ? 0 : 1;
  const struct {
    Bytes data;
    int initsAfter;
  } members[] = {{image(), cleanInits}, {image(6000), cleanInits + 1}};
  for (const auto& m : members) {
    const ZipEntry* e = nextZipEntry(ctx, *a);
    ASSERT_NE(e, nullptr);
    Bytes out(e->uncompressedSize);
    ASSERT_EQ(readZipEntry(ctx, *a, *e, out.data()), 0);
    EXPECT_EQ(out, m.data);
    EXPECT_EQ(calls.inits, m.initsAfter);
  }
  EXPECT_EQ(calls.ends, calls.inits);
  EXPECT_EQ(console.out(), "");
}

TEST_F(ZipReaderTest, EntriesComeInDirectoryOrderAndAFailedReadLeavesTheArchiveUsable) {
  // The unsupported method makes the first read fail with -2. The entries after it must still be
  // found and read, since the position in the directory does not depend on how a read ended.
  Member bad = stored("first.bin", image(100));
  bad.method = 12;
  const Bytes second = image(40000);
  const Bytes third = patternBytes(3000, 9);
  writeBytes("two.zip", buildZip({bad, deflated("second.bin", second, 0), stored("dir/third.exe", third)}).bytes);

  auto a = openZip(ctx, "two.zip");
  ASSERT_NE(a, nullptr);
  const ZipEntry* e = nextZipEntry(ctx, *a);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->fileName, "first.bin");
  Bytes out(100);
  EXPECT_EQ(readZipEntry(ctx, *a, *e, out.data()), -2);

  // Level 0 gives stored deflate blocks: more than two input chunks.
  e = nextZipEntry(ctx, *a);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->fileName, "second.bin");
  EXPECT_EQ(e->compressionMethod, 8);
  // More than 32768 bytes of input means at least three reads of 16384, so the stream has to
  // continue across chunk borders.
  EXPECT_GT(e->compressedSize, 2u * 16384u);
  EXPECT_EQ(e->crc, zlibCrc(second));
  out.assign(e->uncompressedSize, 0);
  EXPECT_EQ(readZipEntry(ctx, *a, *e, out.data()), 0);
  EXPECT_EQ(out, second);

  e = nextZipEntry(ctx, *a);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->fileName, "dir/third.exe");
  EXPECT_EQ(e->fileNameLength, 13);
  EXPECT_EQ(e->compressedSize, 3000u);
  EXPECT_EQ(e->uncompressedSize, 3000u);
  out.assign(e->uncompressedSize, 0);
  EXPECT_EQ(readZipEntry(ctx, *a, *e, out.data()), 0);
  EXPECT_EQ(out, third);

  // Asked twice, because the end of the directory must be a lasting state. It is not an error
  // either: the console below holds only the message about the first entry.
  EXPECT_EQ(nextZipEntry(ctx, *a), nullptr);
  EXPECT_EQ(nextZipEntry(ctx, *a), nullptr);
  closeZip(std::move(a));
  EXPECT_EQ(console.out(), "Error in zipfile two.zip\n" + kUnsupported + "\n");
  EXPECT_EQ(log(), nativeLines("Error in zipfile two.zip: Compression method unsupported\n"));
  EXPECT_EQ(calls.inits, calls.ends);
}

TEST_F(ZipReaderTest, LongCommentIsFoundInALargerWindow) {
  const Bytes data = image(1000);
  // The end record starts 22 bytes plus the comment before the end of the file, here 1023, 2022
  // and 5022 bytes, so the search has to reach back further each time.
  for (std::size_t commentLength : {1001u, 2000u, 5000u}) {
    Built z = buildZip({deflated("game.bin", data)}, std::string(commentLength, 'c'));
    writeBytes("c.zip", z.bytes);
    auto a = openZip(ctx, "c.zip");
    ASSERT_NE(a, nullptr) << commentLength;
    EXPECT_EQ(a->end.commentLength, commentLength);
    // The copy covers the 22 fixed bytes and the whole comment, not just the fixed part.
    EXPECT_EQ(a->endRecordCopy.size(), 22 + commentLength);
    const ZipEntry* e = nextZipEntry(ctx, *a);
    ASSERT_NE(e, nullptr);
    Bytes out(e->uncompressedSize);
    EXPECT_EQ(readZipEntry(ctx, *a, *e, out.data()), 0);
    EXPECT_EQ(out, data);
  }
  EXPECT_EQ(console.out(), "");
  // The log file is created only when there is something to report, so successful reads must leave
  // none behind.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Nolt_ZIP.txt"));
}

TEST_F(ZipReaderTest, SignatureNearestTheEndIsTheRecord) {
  // A comment that itself holds an end record: the later one wins, and it
  // describes the same directory with one more entry on "this disk".
  Built inner = buildZip({stored("game.bin", image(300))});
  Bytes fake(inner.bytes.begin() + long(inner.endRecord), inner.bytes.end());
  // Gives the inner record two entries on this disk against one in total. Only that record is
  // inconsistent, so the "Cannot span disks" error proves it was the one chosen; with the outer
  // record the archive would open.
  putLe16(fake, kEndEntriesHere, 2);
  Built z = buildZip({stored("game.bin", image(300))}, std::string(fake.begin(), fake.end()));
  writeBytes("f.zip", z.bytes);
  EXPECT_EQ(openZip(ctx, "f.zip"), nullptr);
  EXPECT_EQ(console.out(), "Error in zipfile f.zip\n" + kUnsupported + "\n");
  EXPECT_EQ(log(), nativeLines("Error in zipfile f.zip: Cannot span disks\n"));
}

TEST_F(ZipReaderTest, DeflatedEntryOfExactlyOneChunk) {
  // Level 0 output is the data plus a 5-byte block header.
  const Bytes data = patternBytes(16379, 4);
  Member m = deflated("one.bin", data, 0);
  // Stops the test if the size is off, since 16379 + 5 = 16384 is the whole point: the input ends
  // exactly on a chunk border.
  ASSERT_EQ(m.compressedSize, 16384u);
  writeBytes("one.zip", buildZip({m}).bytes);
  auto a = openZip(ctx, "one.zip");
  ASSERT_NE(a, nullptr);
  const ZipEntry* e = nextZipEntry(ctx, *a);
  ASSERT_NE(e, nullptr);
  Bytes out(e->uncompressedSize);
  EXPECT_EQ(readZipEntry(ctx, *a, *e, out.data()), 0);
  EXPECT_EQ(out, data);
  EXPECT_EQ(console.out(), "");
}

TEST_F(ZipReaderTest, StoredEntryIgnoresVersionChecks) {
  Member m = stored("game.bin", image(700));
  // Each of these three values makes a deflated entry fail with -2, as VersionTooNew,
  // OsNotSupported and EntryOnOtherDisk show. A stored entry must be read in spite of all three
  // together.
  m.versionNeeded = 45;
  m.versionNeededHigh = 3;
  m.diskNumberStart = 4;
  writeBytes("s.zip", buildZip({m}).bytes);
  auto a = openZip(ctx, "s.zip");
  ASSERT_NE(a, nullptr);
  const ZipEntry* e = nextZipEntry(ctx, *a);
  ASSERT_NE(e, nullptr);
  Bytes out(e->uncompressedSize);
  EXPECT_EQ(readZipEntry(ctx, *a, *e, out.data()), 0);
  EXPECT_EQ(out, image(700));
  EXPECT_EQ(console.out(), "");
}

TEST_F(ZipReaderTest, ErrorsAppendToAnExistingLog) {
  writeText(dir.path() / "Nolt_ZIP.txt", "earlier run\n");
  writeBytes("e.zip", Bytes{});
  EXPECT_EQ(openZip(ctx, "e.zip"), nullptr);
  // The second failure shows that the log is also extended within one run, so the file ends up
  // with the earlier text followed by two equal lines.
  EXPECT_EQ(openZip(ctx, "e.zip"), nullptr);
  EXPECT_EQ(log(), "earlier run\n" + nativeLines("Error in zipfile e.zip: Empty file\nError in zipfile e.zip: Empty file\n"));
}

}  // namespace
