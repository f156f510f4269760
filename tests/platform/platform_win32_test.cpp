// SPDX-License-Identifier: MIT
// The Windows platform layer: UTF-8 names over the W calls, long paths,
// the sorted snapshot with Windows' hidden attribute, text files with CR LF,
// the no-replace move with its case-only rename and its copy across
// volumes, and the fixed directories. Where Wine cannot show what Windows
// does, the test says so and checks what Wine allows.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <io.h>
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <iterator>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/platform_win32_detail.h"
#include "support/test_support.h"

using namespace nolt;
using namespace nolt::base;

namespace {

namespace fs = std::filesystem;
using platform::DirEntry;
using platform::FileKind;
using platform::MoveResult;
using platform::OpenMode;
using testing_support::Bytes;
using testing_support::patternBytes;
using testing_support::readBytes;
using testing_support::readText;
using testing_support::ScopedCwd;
using testing_support::TempDir;
using testing_support::u8path;
using testing_support::utf8;
using testing_support::writeBytes;
using testing_support::writeText;

platform::FileSystem& fileSystem() { return platform::systemFileSystem(); }

// The bytes are spelled out so that the name does not depend on the encoding the compiler assumes
// for this source. C3 85 is the UTF-8 form of U+00C5: (0x03 << 6) | 0x05 = 0xC5.
const std::string kAlien = "\xC3\x85lien.bin";                                     // Ålien.bin
const std::string kCyrillic = "\xD0\xA5\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80\xD0\xB0";  // Химера

// Wine's ntdll exports wine_get_version and Windows' does not. ntdll is mapped into every Windows
// process, so GetModuleHandleW finds it, and it takes no reference that would have to be released.
bool underWine() { return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// Sets the whole attribute set rather than adding bits to it. A failed ASSERT here returns from
// this helper only; the calling test records the failure and runs on.
void setAttributes(const fs::path& p, DWORD attributes) { ASSERT_TRUE(::SetFileAttributesW(p.c_str(), attributes)) << p; }

// ---- names ----------------------------------------------------------------

TEST(Win32Names, Utf8AndUtf16RoundTrip) {
  // The pair works out as U+1F3AE - 0x10000 = 0xF3AE, whose upper ten bits give D800 + 3C = D83C
  // and lower ten DC00 + 3AE = DFAE. The lone surrogate is built with braces because parentheses
  // would pick the count constructor and make 0xD800 copies of 'x'.
  const std::pair<std::string, std::wstring> cases[] = {
      {"plain.bin", L"plain.bin"},
      {kAlien, L"\u00C5lien.bin"},
      {kCyrillic, L"\u0425\u0438\u043C\u0435\u0440\u0430"},
      {"\xF0\x9F\x8E\xAE.sv", L"\xD83C\xDFAE.sv"},  // beyond the BMP: a surrogate pair
      {"\xED\xA0\x80x", std::wstring{wchar_t(0xD800), L'x'}},  // a lone surrogate, as NTFS allows
  };
  for (const auto& [utf8Text, utf16] : cases) {
    EXPECT_EQ(platform::detail::widen(utf8Text), utf16) << utf8Text;
    // Both directions must agree exactly, or a name taken from a directory listing could not be
    // handed back to open the same file.
    EXPECT_EQ(platform::detail::narrow(utf16), utf8Text) << utf8Text;
  }
}

TEST(Win32Names, FilesWithNamesOutsideTheCodePageAreFoundOpenedAndMoved) {
  TempDir tmp;
  ScopedCwd cwd(tmp.path());
  const std::string dir = kCyrillic;
  ASSERT_EQ(fileSystem().makeDirectory(dir), platform::MakeDirResult::Created);
  // Declared after tmp and cwd, so it is destroyed before them. The order matters because Windows
  // will not remove a directory that is a process's current directory.
  ScopedCwd inside(tmp.path() / u8path(dir));
  EXPECT_EQ(platform::currentDirectory(), utf8(tmp.path() / u8path(dir)));
  {
    // The inner scope ends the file before the directory is listed: NTFS may go on showing an old
    // length in the directory entry while a handle is still open.
    const auto f = fileSystem().open(kAlien, OpenMode::CreateNew);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(platform::writeText(*f, "image"));
  }
  const std::vector<DirEntry> entries = fileSystem().listDirectory(".");
  // The two dot entries are part of the snapshot and sort first, so the only file is at index 2.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[2].name, kAlien);
  EXPECT_EQ(entries[2].length, 5u);
  EXPECT_EQ(fileSystem().fileLength(kAlien), 5u);
  EXPECT_EQ(fileSystem().moveNoReplace(kAlien, kCyrillic + ".bin"), MoveResult::Done);
  EXPECT_EQ(readText(tmp.path() / u8path(dir) / u8path(kCyrillic + ".bin")), "image");

  // A name that is no UTF-8 (a configuration saved in the ANSI code page)
  // still names one file, the same each time.
  const std::string ansi = "caf\xE9";
  // 0xE9 announces a three-byte UTF-8 sequence, but the string ends there, so the name is
  // malformed. Exists on the second call shows that widening such a name gives the same result
  // each time instead of failing.
  ASSERT_EQ(fileSystem().makeDirectory(ansi), platform::MakeDirResult::Created);
  EXPECT_EQ(fileSystem().makeDirectory(ansi), platform::MakeDirResult::Exists);
}

TEST(Win32Names, PathsBeyondMaxPathWork) {
  TempDir tmp;
  // Five levels of 60 characters: the full path is well beyond MAX_PATH.
  std::string path = utf8(tmp.path());
  // Each level adds 61 characters with its separator, 305 in all, while MAX_PATH is 260. A single
  // component stays at 60, well inside the 255 that NTFS allows for one name.
  for (char c = 'a'; c < 'f'; ++c) {
    path += '\\' + std::string(60, c);
    ASSERT_EQ(fileSystem().makeDirectory(path), platform::MakeDirResult::Created) << path.size();
  }
  ASSERT_GT(path.size(), std::size_t{MAX_PATH});
  const std::string file = path + "\\" + kAlien;
  {
    const auto f = fileSystem().open(file, OpenMode::CreateNew, FileKind::Text);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(platform::writeText(*f, "deep\n"));
  }
  // Five characters were written, but the text file turns LF into CR LF, so six bytes are stored.
  // The binary read below shows the same six.
  EXPECT_EQ(fileSystem().fileLength(file), 6u);
  const std::vector<DirEntry> entries = fileSystem().listDirectory(path);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[2].name, kAlien);
  EXPECT_EQ(fileSystem().moveNoReplace(file, path + "\\moved.bin"), MoveResult::Done);
  const auto f = fileSystem().open(path + "\\moved.bin", OpenMode::Read, FileKind::Binary);
  ASSERT_NE(f, nullptr);
  std::string text(16, '\0');
  // readFully returns the number of bytes it got. Trimming to that count drops the unused part of
  // the 16-byte buffer, so the comparison also catches extra bytes.
  text.resize(platform::readFully(*f, text.data(), text.size()));
  EXPECT_EQ(text, "deep\r\n");
  EXPECT_EQ(platform::detail::systemPath(path).rfind(L"\\\\?\\", 0), 0u);
  EXPECT_EQ(platform::detail::systemPath("short.bin"), L"short.bin");
}

// ---- directory snapshots ----------------------------------------------------

TEST(ListDirectory, OrderAndTheHiddenAttribute) {
  TempDir tmp;
  const fs::path d = tmp.path();
  // The entries are made in an order that differs from the sorted one, so the expected order
  // cannot come from creation order alone.
  writeText(d / "apple", "1");
  writeText(d / "Banana", "22");
  writeText(d / "_under", "333");  // '_' lies between the upper and lower case letters
  writeText(d / u8path(kAlien), "4444");
  writeText(d / "secret.bin", "55555");
  setAttributes(d / "secret.bin", FILE_ATTRIBUTE_HIDDEN);
  fs::create_directory(d / "Sub");
  fs::create_directory(d / "Hid");
  setAttributes(d / "Hid", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY);
  fs::create_directory(d / u8path(kCyrillic));

  const std::vector<DirEntry> got = fileSystem().listDirectory(utf8(d));
  struct Expected {
    std::string name;
    std::uint32_t length;
    bool isDirectory;
    bool isHidden;
  };
  // The order is that of names folded to upper case: '_' (0x5F) comes after 'S' (0x53), so _under
  // follows Sub. Folding to lower case would put it before apple, as 'a' is 0x61. Names starting
  // beyond ASCII come last. Directories are mixed in with the files and have length 0.
  const std::vector<Expected> want = {
      {"apple", 1, false, false},  {"Banana", 2, false, false},    {"Hid", 0, true, true},
      {"secret.bin", 5, false, true}, {"Sub", 0, true, false},     {"_under", 3, false, false},
      {kAlien, 4, false, false},      {kCyrillic, 0, true, false},
  };
  // Has to be an ASSERT: the loops below index got without checking, up to want.size() + 1.
  ASSERT_EQ(got.size(), want.size() + 2);
  // The dot entries come first; whether Wine calls them hidden is its own
  // affair (the walker passes them by before it asks).
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(got[i].name, i == 0 ? "." : "..");
    EXPECT_TRUE(got[i].isDot);
    EXPECT_TRUE(got[i].isDirectory);
  }
  for (std::size_t i = 0; i < want.size(); ++i) {
    const DirEntry& e = got[i + 2];
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(e.name, want[i].name);
    EXPECT_EQ(e.length, want[i].length);
    EXPECT_EQ(e.isDirectory, want[i].isDirectory);
    EXPECT_EQ(e.isHidden, want[i].isHidden);
    EXPECT_FALSE(e.isDot);
  }
  // A missing directory and a plain file both give an empty list. An existing directory without
  // files still has its two dot entries, so the caller can tell the cases apart.
  EXPECT_TRUE(fileSystem().listDirectory(utf8(d / "absent")).empty());
  EXPECT_TRUE(fileSystem().listDirectory(utf8(d / "apple")).empty());
}

TEST(ListDirectory, LengthsSaturateAtFourGibibytes) {
  TempDir tmp;
  const std::pair<const char*, std::uint64_t> sizes[] = {
      {"a", 0xFFFFFFFEu}, {"b", 0xFFFFFFFFu}, {"c", std::uint64_t{1} << 32}, {"d", (std::uint64_t{1} << 32) + 5}};
  for (const auto& [name, size] : sizes) {
    // resize_file works only on a file that exists, so an empty one is made first.
    writeText(tmp.path() / name, "");
    fs::resize_file(tmp.path() / name, size);  // sparse where the file system allows
  }
  // Lengths are held in 32 bits and stop at the top value. Plain truncation would turn the last
  // two sizes, 2^32 and 2^32 + 5, into 0 and 5. A result of 0xFFFFFFFF therefore means "this long
  // or longer".
  const std::uint32_t want[] = {0xFFFFFFFEu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  const std::vector<DirEntry> entries = fileSystem().listDirectory(tmp.str());
  ASSERT_EQ(entries.size(), 6u);
  for (std::size_t i = 0; i < 4; ++i) {
    // The names a to d sort in the order of the table, so entry i + 2 belongs to sizes[i].
    EXPECT_EQ(entries[i + 2].length, want[i]) << sizes[i].first;
    EXPECT_EQ(fileSystem().fileLength(utf8(tmp.path() / sizes[i].first)), want[i]) << sizes[i].first;
  }
  // A directory and a missing file both report 0, so a zero length does not prove that a file is
  // there.
  for (const char* name : {"", ".", "..", "missing"}) {
    ScopedCwd cwd(tmp.path());
    EXPECT_EQ(fileSystem().fileLength(name), 0u) << name;
  }
}

// ---- files ------------------------------------------------------------------

std::string readAllText(const std::string& path) {
  // An open failure comes back as a marker text, so it shows up in the failed comparison instead
  // of passing for an empty file. At most 64 KiB are read, which is ample for the texts used here.
  const auto f = fileSystem().open(path, OpenMode::Read, FileKind::Text);
  if (!f) return "<cannot open>";
  std::string text(64 * 1024, '\0');
  text.resize(platform::readFully(*f, text.data(), text.size()));
  return text;
}

TEST(TextFiles, WriteCrLfAndReadEitherLineEnd) {
  TempDir tmp;
  const std::string p = utf8(tmp.path() / "SVLog.txt");
  {
    const auto f = fileSystem().open(p, OpenMode::Write, FileKind::Text);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(platform::writeText(*f, "one\n\ntwo\n"));
    // Nine characters with three line ends make 9 + 3 = 12 bytes: 5 for "one", 2 for the empty
    // line, 5 for "two". position() counts after the translation, not before it.
    EXPECT_EQ(f->position(), 12u);  // the bytes in the file
  }
  {
    const auto f = fileSystem().open(p, OpenMode::Append, FileKind::Text);
    ASSERT_NE(f, nullptr);
    // An appending file starts at its existing length, not at 0.
    EXPECT_EQ(f->position(), 12u);
    EXPECT_TRUE(platform::printTo(*f, "%s\n", "three"));
  }
  EXPECT_EQ(readText(tmp.path() / "SVLog.txt"), "one\r\n\r\ntwo\r\nthree\r\n");
  EXPECT_EQ(readAllText(p), "one\n\ntwo\nthree\n");

  // LF alone, CR alone and CR LF; a CR LF split by the reader's buffer.
  const std::pair<std::string, std::string> reads[] = {
      {"a\nb\r\nc\rd\r", "a\nb\nc\rd\r"},
      {std::string(4095, 'x') + "\r\ny", std::string(4095, 'x') + "\ny"},
      {std::string(4095, 'x') + "\rz", std::string(4095, 'x') + "\rz"},
  };
  // After 4095 'x' the CR is byte 4096 and the next character byte 4097, so a reader working in
  // 4096-byte blocks meets them apart. It has to hold the CR until it knows what follows: dropped
  // before LF, kept before 'z'. The first case ends in a CR, which must still come out at the end
  // of the file.
  for (const auto& [raw, text] : reads) {
    writeText(tmp.path() / "in.txt", raw);
    EXPECT_EQ(readAllText(utf8(tmp.path() / "in.txt")), text);
    // Binary files are read as they are.
    const auto f = fileSystem().open(utf8(tmp.path() / "in.txt"), OpenMode::Read, FileKind::Binary);
    ASSERT_NE(f, nullptr);
    std::string bytes(8192, '\0');
    bytes.resize(platform::readFully(*f, bytes.data(), bytes.size()));
    EXPECT_EQ(bytes, raw);
  }

  // A line reader over a text file sees LF line ends, pieces cut as before.
  writeText(tmp.path() / "lines.txt", "first line\r\nsecond\r\n");
  const auto f = fileSystem().open(utf8(tmp.path() / "lines.txt"), OpenMode::Read, FileKind::Text);
  ASSERT_NE(f, nullptr);
  platform::LineReader lines(*f);
  std::string piece;
  // The limit of 6 cuts the line after "first ", and the next call goes on with the rest of the
  // same line. The LF stays in the piece, so a piece without one did not reach its line end.
  ASSERT_TRUE(lines.next(piece, 6));
  EXPECT_EQ(piece, "first ");
  ASSERT_TRUE(lines.next(piece, 255));
  EXPECT_EQ(piece, "line\n");
  ASSERT_TRUE(lines.next(piece, 255));
  EXPECT_EQ(piece, "second\n");
  EXPECT_FALSE(lines.next(piece, 255));
}

TEST(OpenFile, CreateNewNeverReplacesAndDirectoriesNeverOpen) {
  TempDir tmp;
  writeText(tmp.path() / "game.smd", "user's own");
  for (const FileKind kind : {FileKind::Binary, FileKind::Text}) {
    EXPECT_EQ(fileSystem().open(utf8(tmp.path() / "game.smd"), OpenMode::CreateNew, kind), nullptr);
    EXPECT_EQ(fileSystem().open(utf8(tmp.path() / "GAME.SMD"), OpenMode::CreateNew, kind), nullptr);  // names ignore case
  }
  EXPECT_EQ(readText(tmp.path() / "game.smd"), "user's own");

  fs::create_directory(tmp.path() / "NoltInfo.cfg");
  // Every mode is tried with and without sharing, since each asks Windows for different access and
  // a directory must be refused in all of them.
  for (const OpenMode mode : {OpenMode::Read, OpenMode::Write, OpenMode::Append, OpenMode::CreateNew}) {
    for (const bool shared : {false, true}) {
      EXPECT_EQ(fileSystem().open(utf8(tmp.path() / "NoltInfo.cfg"), mode, FileKind::Text, shared), nullptr) << int(mode);
    }
  }
  EXPECT_LT(fileSystem().openDescriptor(utf8(tmp.path() / "NoltInfo.cfg")), 0);
  EXPECT_TRUE(fs::is_directory(tmp.path() / "NoltInfo.cfg"));
}

TEST(OpenFile, DescriptorReadsBinaryBytes) {
  TempDir tmp;
  // A descriptor in the C runtime's text mode would turn CR LF into LF and take Ctrl-Z (0x1A) for
  // the end of the file, so only the first few of these ten bytes would arrive.
  const std::string bytes = "\x1f\x8b\r\n\x1a\n\rend";  // CR LF and Ctrl-Z must pass untouched
  writeText(tmp.path() / u8path(kAlien), bytes);
  const int fd = fileSystem().openDescriptor(utf8(tmp.path() / u8path(kAlien)));
  ASSERT_GE(fd, 0);
  char buffer[32];
  const int n = ::_read(fd, buffer, sizeof buffer);
  // Closed before the checks, because a failing ASSERT leaves the test at once and would leave the
  // descriptor open.
  platform::closeDescriptor(fd);
  ASSERT_GE(n, 0);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)), bytes);
}

// ---- moves ------------------------------------------------------------------

TEST(MoveNoReplace, NeverReplaces) {
  TempDir tmp;
  ScopedCwd cwd(tmp.path());
  writeText("a.bin", "source");
  writeText("b.bin", "target");
  fs::create_directory("Taken");
  writeText("Taken/inside", "x");
  // A hard link is a second directory entry for one file. A move that compared only file identity
  // would take link.bin for the source's own name and report Done.
  ASSERT_TRUE(::CreateHardLinkW(L"link.bin", L"a.bin", nullptr));

  struct Case {
    const char* to;
    MoveResult result;
  };
  // None of these moves may succeed, so a.bin stays in place as the source for the next case. The
  // last one also shows that a missing parent directory is not created.
  const Case cases[] = {
      {"b.bin", MoveResult::Taken},
      {"B.BIN", MoveResult::Taken},  // another file under another case
      {"Taken", MoveResult::Taken},
      {"link.bin", MoveResult::Taken},  // another name of the same file
      {"missing\\c.bin", MoveResult::Failed},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fileSystem().moveNoReplace("a.bin", c.to), c.result) << c.to;
    EXPECT_EQ(readText("a.bin"), "source") << c.to;
  }
  EXPECT_EQ(readText("b.bin"), "target");
  EXPECT_EQ(readText("link.bin"), "source");
  EXPECT_EQ(readText("Taken/inside"), "x");
  EXPECT_EQ(fileSystem().moveNoReplace("absent.bin", "d.bin"), MoveResult::Failed);
  EXPECT_FALSE(fs::exists("d.bin"));

  // Taken was refused as a target name above, yet a free name inside it is fine.
  EXPECT_EQ(fileSystem().moveNoReplace("a.bin", "Taken\\c.bin"), MoveResult::Done);
  EXPECT_FALSE(fs::exists("a.bin"));
  EXPECT_EQ(readText("Taken/c.bin"), "source");
}

TEST(MoveNoReplace, OntoItsOwnNameIsDoneAndALetterCaseChangeRenames) {
  TempDir tmp;
  ScopedCwd cwd(tmp.path());
  writeText("Alien.bin", "image");
  // Different spellings of one path: relative, with a leading dot, and absolute. The move has to
  // see that source and target are the same entry and leave the file alone, rather than report the
  // name as taken.
  const std::pair<std::string, std::string> sameName[] = {
      {"Alien.bin", "Alien.bin"},
      {".\\Alien.bin", "Alien.bin"},
      {"Alien.bin", utf8(tmp.path() / "Alien.bin")},
  };
  for (const auto& [from, to] : sameName) {
    EXPECT_EQ(fileSystem().moveNoReplace(from, to), MoveResult::Done) << from << " -> " << to;
    EXPECT_EQ(readText("Alien.bin"), "image");
  }

  // Windows looks names up without regard to case, so ALIEN.bin already seems to exist: it is the
  // source itself. This must be told apart from B.BIN in the test before, where the name found
  // belonged to another file.
  EXPECT_EQ(fileSystem().moveNoReplace("Alien.bin", "ALIEN.bin"), MoveResult::Done);
  const std::vector<DirEntry> entries = fileSystem().listDirectory(".");
  ASSERT_EQ(entries.size(), 3u);
  // Windows gives the file the new letter case; Wine reports the rename
  // done but keeps the old case.
  EXPECT_EQ(entries[2].name, underWine() ? "Alien.bin" : "ALIEN.bin");
  EXPECT_EQ(readText("alien.bin"), "image");
}

// Calls moveByCopying directly, so the copy path is tested on one volume and needs no second
// drive. tmp is constructed before the constructor body runs, although it is declared further
// down, so the body can already use it.
class CopyMove : public ::testing::Test {
 protected:
  CopyMove() { fs::create_directory(tmp.path() / "to"); }
  std::string from(const char* name) const { return utf8(tmp.path() / name); }
  std::string to(const char* name) const { return utf8(tmp.path() / "to" / name); }
  TempDir tmp;
};

TEST_F(CopyMove, KeepsBytesTimesAndAttributes) {
  // Lengths around the copy chunk, and an empty file.
  for (const std::size_t length : {std::size_t{0}, std::size_t{1} << 20, (std::size_t{3} << 20) + 7}) {
    const Bytes data = patternBytes(length, static_cast<std::uint32_t>(length) + 3);
    writeBytes(tmp.path() / "image.bin", data);
    // A time 400 days back cannot be mistaken for the one a freshly written copy would get. It is
    // read back on the next line, so the comparison uses what the file system really stored.
    fs::last_write_time(tmp.path() / "image.bin", fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
    const fs::file_time_type written = fs::last_write_time(tmp.path() / "image.bin");
    setAttributes(tmp.path() / "image.bin", FILE_ATTRIBUTE_HIDDEN);
    // Each length gets its own target name, because a move onto the previous copy would end in
    // Taken.
    const std::string target = "image-" + std::to_string(length) + ".bin";

    ASSERT_EQ(platform::detail::moveByCopying(from("image.bin"), to(target.c_str())), MoveResult::Done) << length;
    EXPECT_FALSE(fs::exists(tmp.path() / "image.bin"));
    const fs::path moved = tmp.path() / "to" / target;
    EXPECT_EQ(readBytes(moved), data);
    EXPECT_EQ(fs::last_write_time(moved), written);
    EXPECT_NE(::GetFileAttributesW(moved.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  }
}

TEST_F(CopyMove, FailureLeavesTheSourceAndNoTarget) {
  const Bytes data = patternBytes(70000, 9);
  writeBytes(tmp.path() / "image.bin", data);
  writeText(tmp.path() / "to" / "taken.bin", "someone else");
  EXPECT_EQ(platform::detail::moveByCopying(from("image.bin"), to("taken.bin")), MoveResult::Taken);
  EXPECT_EQ(readText(tmp.path() / "to" / "taken.bin"), "someone else");
  EXPECT_EQ(platform::detail::moveByCopying(from("image.bin"), utf8(tmp.path() / "absent" / "x.bin")), MoveResult::Failed);
  EXPECT_EQ(platform::detail::moveByCopying(from("nothing.bin"), to("nothing.bin")), MoveResult::Failed);
  fs::create_directory(tmp.path() / "dir");
  // Only files are copied: a directory as source is Failed, and the count at the end shows that no
  // "dir" was left in the target directory.
  EXPECT_EQ(platform::detail::moveByCopying(from("dir"), to("dir")), MoveResult::Failed);
  EXPECT_EQ(readBytes(tmp.path() / "image.bin"), data);

  // A read-only source cannot be removed: the whole copy is made, then
  // taken back, and the source stays.
  setAttributes(tmp.path() / "image.bin", FILE_ATTRIBUTE_READONLY);
  // Denied, not Failed, tells the caller that the source could not be removed.
  EXPECT_EQ(platform::detail::moveByCopying(from("image.bin"), to("image.bin")), MoveResult::Denied);
  EXPECT_EQ(readBytes(tmp.path() / "image.bin"), data);
  // The one entry left is taken.bin, so none of the failed moves left a whole or partial copy
  // behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path() / "to"), fs::directory_iterator()), 1);
}

TEST(MoveNoReplace, AcrossVolumesCopies) {
  // Under Wine, Z:\dev\shm is a tmpfs, another file system than the
  // prefix's drive C:, so the rename fails and the copy takes over.
  const fs::path other = "Z:\\dev\\shm";
  if (!underWine() || !fs::is_directory(other)) GTEST_SKIP() << "no second volume at Z:\\dev\\shm";
  TempDir tmp;
  const Bytes data = patternBytes(100000, 5);
  writeBytes(tmp.path() / "image.bin", data);
  // The target lies outside tmp, in a directory shared with other programs. Borrowing the
  // temporary directory's name keeps it from clashing, and the test has to remove the file itself
  // at the end.
  const fs::path target = other / (tmp.path().filename().string() + ".bin");
  ASSERT_FALSE(fs::exists(target));
  // Checks the premise first: without MOVEFILE_COPY_ALLOWED in the flags, MoveFileExW refuses to
  // cross volumes. If this rename worked, the move below would never reach the copy.
  EXPECT_EQ(::MoveFileExW((tmp.path() / "image.bin").c_str(), target.c_str(), 0), FALSE);
  EXPECT_EQ(::GetLastError(), DWORD{ERROR_NOT_SAME_DEVICE});
  EXPECT_EQ(fileSystem().moveNoReplace(utf8(tmp.path() / "image.bin"), utf8(target)), MoveResult::Done);
  EXPECT_FALSE(fs::exists(tmp.path() / "image.bin"));
  EXPECT_EQ(readBytes(target), data);
  // The name is now taken on the other side.
  writeBytes(tmp.path() / "image.bin", data);
  EXPECT_EQ(fileSystem().moveNoReplace(utf8(tmp.path() / "image.bin"), utf8(target)), MoveResult::Taken);
  EXPECT_TRUE(fs::exists(tmp.path() / "image.bin"));
  fs::remove(target);
}

// ---- the process --------------------------------------------------------------

TEST(Directories, ProgramAndFixedDirectories) {
  std::wstring module(32768, L'\0');
  // A null module means the running program. The call returns the length without the closing zero,
  // and resize cuts the buffer to it. 32768 characters leave room for the longest path Windows
  // supports.
  module.resize(::GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size())));
  const std::string dir = platform::programDirectory();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '\\');
  // The directory keeps its trailing backslash, so a file name can be appended as it is. The check
  // also ties the test to its program name: building it under another name makes this line fail.
  EXPECT_EQ(dir + "platform_tests.exe", platform::detail::narrow(module));

  EXPECT_EQ(platform::fallbackDirectory(), "C:\\");
  // Noted beforehand, since the machine may really have such a directory. The test then compares
  // before and after instead of demanding that it be absent.
  const bool existed = fs::exists("h:\\temp");
  EXPECT_EQ(platform::collectionDirectory(), "h:\\temp\\");
  EXPECT_EQ(fs::exists("h:\\temp"), existed);  // never created
}

}  // namespace

#endif  // _WIN32
