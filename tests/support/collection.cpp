// SPDX-License-Identifier: MIT
#include "support/collection.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <string_view>

#include "archive/zip/zip_builder.h"
#include "catalog/rom_database.h"
#include "support/test_support.h"

using namespace nolt;
using namespace nolt::base;

using namespace nolt::catalog;

namespace testing_support {

namespace fs = std::filesystem;

namespace {

// Builds a repeatable collection of image files for tests and compares the state of directories
// before and after some work. buildCollection writes the files from table entries and fixed seeds.
// userContents counts files by their bytes, whatever their names, while treeOf records what stands
// at each path. Each has a describing function that returns the differences as text, empty when
// there are none.
std::uint32_t crcOf(int entry) { return RomTable::builtIn().crc(entry); }

// Images of one entry share their CRC, but another seed gives other bytes. Duplicates by CRC and
// duplicates by content can thus be told apart.
Bytes image(int entry, std::uint32_t seed) { return imageWithCrc(crcOf(entry), 32768, seed); }

std::string canonical(int entry) { return std::string(RomTable::builtIn().displayName(entry)); }

// "r05_2" and the ending: entry 5, copy 2.
std::string numbered(int entry, int copy, const char* ending) {
  return "r" + std::string(entry < 10 ? "0" : "") + std::to_string(entry) + "_" + std::to_string(copy) + ending;
}

// Read in one call: the fault tests fingerprint whole trees thousands of
// times.
std::string contentOf(const fs::path& p) {
  std::string bytes(fs::file_size(p), '\0');
  std::FILE* f = std::fopen(p.string().c_str(), "rb");
  if (f == nullptr) throw std::runtime_error("cannot read " + p.string());
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  // Keeps only what was read, so a short read does not leave zero bytes at the end that would pass
  // for content.
  bytes.resize(got);
  return bytes;
}

// Throws when the file cannot be opened, since a gtest assertion would need a running test.
void writeGzipFile(const fs::path& p, const Bytes& data) {
  gzFile gz = gzopen(p.string().c_str(), "wb");
  if (gz == nullptr) throw std::runtime_error("gzopen " + p.string());
  gzwrite(gz, data.data(), unsigned(data.size()));
  gzclose(gz);
}

}  // namespace

// The scale must be at least 1: the file copied into "sub" near the end is the one the loop writes
// as copy 0. The table must also yield at least twelve chosen entries, because at() is asked for
// indices 0 to 11 and throws beyond the end.
void buildCollection(const fs::path& dir, int scale) {
  std::vector<int> entries;
  for (int e = 0; e < kEntryCount; ++e) {
    // At scale 1 the entries 0, 1, 2, 8, 9, 10, 16 and so on are taken; a larger scale takes the
    // whole table. The index given to at() below is therefore not the entry number: at scale 1,
    // at(3) is entry 8.
    if (scale > 1 || e % 8 < 3) entries.push_back(e);
  }
  // Misnamed images in three spellings of the extensions; some entries also
  // have a copy byte for byte. Copies beyond the first hold other
  // bytes of the same CRC.
  for (int copy = 0; copy < scale; ++copy) {
    for (const int e : entries) {
      static const char* const kEndings[] = {".bin", ".BIN", ".sv"};
      // The seed depends on entry and copy, so each run writes the same bytes: entry 5, copy 2 has
      // seed 5015.
      const Bytes bytes = image(e, std::uint32_t(e * 1000 + copy * 7 + 1));
      writeBytes(dir / numbered(e, copy, kEndings[copy % 3]), bytes);
      // Entries 1, 17, 33 and so on. They pass the e % 8 < 3 filter too, so these exact copies
      // exist at any scale.
      if (e % 16 == 1) writeBytes(dir / numbered(e, copy, " copy.bin"), bytes);
    }
  }
  const auto at = [&](std::size_t i) { return entries.at(i); };
  // Canonical names held by other images: a swapped pair and a chain.
  writeBytes(dir / (canonical(at(0)) + ".bin"), image(at(1), 901));
  writeBytes(dir / (canonical(at(1)) + ".bin"), image(at(0), 902));
  // The name of at(2) holds at(3), and the name of at(3) holds at(4). No file here takes the name
  // of at(4), so the chain has a free end.
  writeBytes(dir / (canonical(at(2)) + ".bin"), image(at(3), 903));
  writeBytes(dir / (canonical(at(3)) + ".bin"), image(at(4), 904));
  // An image under its own canonical name already.
  writeBytes(dir / (canonical(at(5)) + ".sv"), image(at(5), 905));
  // Names taken where rename and move put files, and in the duplicates
  // directory, so that numbered names are used.
  fs::create_directories(dir / "SVRen");
  fs::create_directories(dir / "SVDupes");
  // Holds the CRC of at(6) with other bytes than the numbered file above, so the taken name does
  // not belong to an exact copy.
  writeBytes(dir / "SVRen" / (canonical(at(6)) + ".bin"), image(at(6), 906));
  // The same name as the copy 0 file at the top, which collides when that file is moved without
  // being renamed.
  writeBytes(dir / "SVRen" / numbered(at(7), 0, ".bin"), image(at(7), 907));
  writeBytes(dir / "SVDupes" / (canonical(at(6)) + ".bin"), image(at(6), 908));
  // Files that are no known image.
  writeBytes(dir / "unknown.bin", patternBytes(40000, 77));
  writeText(dir / "notes.txt", "not an image\n");
  // At 100 bytes it is far below the 32768 byte lower bound of the built-in table's size window,
  // whereas unknown.bin with 40000 bytes lies inside it.
  writeBytes(dir / "small.bin", patternBytes(100, 78));
  // An archive of one image and a gzip file; archives a rename leaves
  // alone: one of two images, and one holding a program beside its image.
  writeBytes(dir / "zipped.zip", zip_test::buildZip({zip_test::deflated("inner.bin", image(at(8), 909))}).bytes);
  writeBytes(dir / "two.zip", zip_test::buildZip({zip_test::deflated("a.bin", image(at(9), 914)),
                                                 zip_test::deflated("b.bin", image(at(10), 915))})
                                  .bytes);
  writeBytes(dir / "emu.zip", zip_test::buildZip({zip_test::deflated("emu.exe", patternBytes(300, 79)),
                                                 zip_test::deflated("c.bin", image(at(11), 916))})
                                  .bytes);
  writeGzipFile(dir / "packed.gz", image(at(9), 910));
  // Subdirectories, walked only by the words that descend: a copy byte for
  // byte of a file above under the same name, and a directory the marker
  // keeps out.
  fs::create_directories(dir / "sub" / "deep");
  fs::create_directories(dir / "sub" / "skip");
  writeBytes(dir / "sub" / numbered(at(10), 9, ".bin"), image(at(10), 911));
  // Has to follow the loop that writes the source file.
  fs::copy_file(dir / numbered(at(0), 0, ".bin"), dir / "sub" / numbered(at(0), 0, ".bin"));
  writeBytes(dir / "sub" / "deep" / numbered(at(11), 9, ".sv"), image(at(11), 912));
  writeText(dir / "sub" / "skip" / "_noscan.Nolt", "");
  writeBytes(dir / "sub" / "skip" / numbered(at(1), 9, ".bin"), image(at(1), 913));
}

std::string collectionPatterns() {
  return "[SVISION]\n"
         "(Bon Treasure):Bon/Treasure;sv\n"
         "(Thin Chen Enterprise):Thin Chen\n"
         "*AC:A-C\n";
}

// Maps the full bytes of a file to the number of files holding them, so renames and moves between
// the given directories leave the result unchanged, while a lost or altered file shows.
// Directories that do not exist are skipped. The directories should not contain one another, or
// files would be counted twice.
Contents userContents(const std::vector<fs::path>& dirs) {
  static const std::set<std::string> kProgramFiles = {"SVHave.txt",  "SVMiss.txt", "SVDupesG.txt", "SVDupesL.txt",
                                                      "SVLog.txt",   "SVScan.txt", "Nolt_ZIP.txt", "Nolt_RAR.txt"};
  Contents contents;
  for (const fs::path& dir : dirs) {
    if (!fs::exists(dir)) continue;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
      if (!e.is_regular_file()) continue;
      // Only files directly in a given directory are left out; a file of the same name deeper down
      // counts as content.
      if (e.path().parent_path() == dir && kProgramFiles.count(e.path().filename().string())) continue;
      ++contents[contentOf(e.path())];
    }
  }
  return contents;
}

std::string describeDifference(const Contents& expected, const Contents& actual) {
  std::string text;
  const auto describe = [&](const char* what, const std::string& bytes, int count) {
    char line[160];
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size()));
    std::snprintf(line, sizeof line, "%s: %d file(s) of %zu bytes, CRC %08lx\n", what, count, bytes.size(),
                  static_cast<unsigned long>(crc));
    text += line;
  };
  // Two passes are needed because either side may hold contents the other lacks. With 3 expected
  // and 1 found, this pass reports 2 missing and the next one nothing.
  for (const auto& [bytes, count] : expected) {
    const auto found = actual.find(bytes);
    const int have = found == actual.end() ? 0 : found->second;
    if (have < count) describe("missing", bytes, count - have);
  }
  for (const auto& [bytes, count] : actual) {
    const auto found = expected.find(bytes);
    const int want = found == expected.end() ? 0 : found->second;
    if (count > want) describe("extra", bytes, count - want);
  }
  return text;
}

Tree treeOf(const fs::path& dir) {
  Tree tree;
  if (!fs::exists(dir)) return tree;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    // Relative paths with forward slashes in UTF-8 make trees from different directories and
    // platforms comparable.
    const std::u8string generic = fs::relative(it->path(), dir).generic_u8string();
    const std::string rel(generic.begin(), generic.end());
    // Links come first because is_directory() follows them: a link to a directory would be
    // recorded as "dir", and a dangling one would end in contentOf, which throws.
    if (it->is_symlink()) {
      tree[rel] = "link " + utf8(fs::read_symlink(it->path()));
    } else if (it->is_directory()) {
      tree[rel] = "dir";
    } else {
      tree[rel] = "file " + contentOf(it->path());
    }
  }
  return tree;
}

std::string describeTreeDifference(const Tree& expected, const Tree& actual) {
  std::string text;
  const auto kind = [](const Tree& t, const std::string& path) {
    const auto found = t.find(path);
    if (found == t.end()) return std::string("nothing");
    const std::string& entry = found->second;
    // Links and directories are short enough to show as they are. A file entry holds the whole
    // content after the 5 characters of "file ", so it is reduced to size and CRC.
    if (!entry.starts_with("file ")) return entry;
    char line[64];
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(entry.data() + 5), uInt(entry.size() - 5));
    std::snprintf(line, sizeof line, "a file of %zu bytes, CRC %08lx", entry.size() - 5, static_cast<unsigned long>(crc));
    return std::string(line);
  };
  // The union of both sides gives one line per differing path, in sorted order, also for paths
  // found on one side only.
  std::set<std::string> paths;
  for (const auto& [path, entry] : expected) paths.insert(path);
  for (const auto& [path, entry] : actual) paths.insert(path);
  for (const std::string& path : paths) {
    const auto a = expected.find(path), b = actual.find(path);
    if (a != expected.end() && b != actual.end() && a->second == b->second) continue;
    text += path + ": " + kind(expected, path) + " expected, " + kind(actual, path) + " found\n";
  }
  return text;
}

std::vector<std::string> temporaryFiles(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    // The shortest match has 6 characters, such as ".a.tmp"; a file named just ".tmp" is not
    // counted.
    if (name.size() > 5 && name.front() == '.' && name.ends_with(".tmp")) found.push_back(e.path().string());
  }
  // Directory iteration has no specified order, so sorting keeps the result stable.
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace testing_support
