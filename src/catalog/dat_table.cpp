// SPDX-License-Identifier: MIT
#include "catalog/dat_table.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "archive/zip/zip_reader.h"
#include "archive/zlib_api.h"
#include "base/text.h"
#include "catalog/dat_reading.h"
#include "platform/platform.h"

namespace nolt::catalog {

namespace {

using detail::quoted;

// Turns a DAT, plain or zipped, into a sorted table of entries plus warnings. loadDatTable tells a
// ZIP archive by its first four bytes and gives readDat an input that pulls from the file or from
// the unpacked entry. Each finished game goes to TableBuilder::game, which names and checks its
// entries; finish, called once after the last game, sorts them and drops duplicates. datTableOf
// runs the same builder over roms already in memory.
constexpr std::uint8_t kZipMagic[] = {'P', 'K', 3, 4};

// A rom of this status was never dumped: its CRC, if any, is no image's.
bool isNoDump(std::string_view status) { return base::toLower(status) == "nodump"; }
bool isBadDump(std::string_view status) { return base::toLower(status) == "baddump"; }

// How many bytes two names begin with alike.
std::size_t sharedPrefix(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && i < UINT16_MAX && a[i] == b[i]) ++i;
  return i;
}

// The one file a ZIP archive holds: nothing when it holds another number,
// after the reason in error.
std::optional<archive::ZipEntry> onlyFileOf(archive::ZipArchive& zip, std::string& error) {
  archive::ZipFailure failure;
  std::optional<archive::ZipEntry> only;
  int files = 0;
  while (const archive::ZipEntry* e = archive::nextZipEntry(zip, failure)) {
    if (!e->fileName.empty() && e->fileName.back() == '/') continue;  // a directory
    if (++files == 1) only = *e;
  }
  // The loop ends on a failure as it does at the end of the archive, so this comes before the
  // count is trusted.
  if (failure.step) {
    error = std::string("its ZIP archive cannot be read: ") + failure.step;
    return std::nullopt;
  }
  if (files != 1) {
    error = "its ZIP archive holds " + std::to_string(files) + " files, not one DAT";
    return std::nullopt;
  }
  if (only->uncompressedSize > kMaxDatBytes) {
    error = "the DAT in its ZIP archive is larger than " + std::to_string(kMaxDatBytes >> 20) + " MiB";
    return std::nullopt;
  }
  return only;
}

// An entry on its way into the table.
struct Candidate {
  RomRecord record;  // displayName: the name as it stands so far
  // The name it was first given; the rom's name is its first romShared
  // bytes, then romRest (most roms are named as their games are).
  TextArena::Ref firstName, romRest;
  std::uint16_t romShared = 0;
  std::uint32_t line = 0;
  // Where the rom's part of the display name begins: an entry told apart
  // from an earlier one of its name has the rom's whole name there.
  std::uint16_t romPart = 0;
  bool dropped = false;
};

// Turns the roms of each game, as the reader finishes it, into entries:
// the game's name, or "GAME - ROM" in a game of several, ROM being the
// rom's name without its extension unless another rom of the game has
// that one too. Where a name repeats, later entries (in file order) are
// told apart by the rom's whole name, then by a number. Everything it
// keeps counts against the bounds as it comes.
class TableBuilder {
 public:
  explicit TableBuilder(std::size_t expectedRoms) { candidates_.reserve(std::min(expectedRoms, kMaxDatRoms)); }

  // The reason the DAT is refused, once it passes a bound.
  const std::string& overBound() const { return overBound_; }

  void game(std::span<const DatRom> roms) {
    if (!overBound_.empty()) return;
    std::vector<const DatRom*> entries;
    for (const DatRom& rom : roms) {
      if (!rom.problem.empty()) {
        leaveOut(LeftOutReason::Malformed, rom.line, rom.name, rom.problem);
        continue;
      }
      if (rom.crc && !isNoDump(rom.status)) entries.push_back(&rom);
    }
    if (entries.size() > 1) dropRepeatedDumps(entries);
    // In a game of several roms, a rom whose name without its extension is
    // another's keeps its extension.
    std::vector<std::string_view> stems;
    std::vector<bool> stemRepeats(entries.size());
    if (entries.size() > 1) {
      for (const DatRom* rom : entries) stems.push_back(stemOf(rom->name));
      std::vector<std::size_t> byStem(entries.size());
      for (std::size_t i = 0; i < byStem.size(); ++i) byStem[i] = i;
      std::sort(byStem.begin(), byStem.end(), [&](std::size_t x, std::size_t y) { return stems[x] < stems[y]; });
      for (std::size_t k = 1; k < byStem.size(); ++k) {
        if (stems[byStem[k]] == stems[byStem[k - 1]]) stemRepeats[byStem[k]] = stemRepeats[byStem[k - 1]] = true;
      }
    }
    std::string multi;
    for (std::size_t e = 0; e < entries.size(); ++e) {
      const DatRom* rom = entries[e];
      ++romsWithCrc_;
      std::string_view name = rom->game;
      std::size_t romPart = 0;
      if (entries.size() > 1) {
        multi = rom->game;
        multi += " - ";
        romPart = multi.size();
        multi += stemRepeats[e] ? std::string_view(rom->name) : stems[e];
        name = multi;
      }
      const NameProblem problem = checkFileName(name, kMaxDisplayName);
      if (problem != NameProblem::None) {
        if (problem == NameProblem::Empty) ++unnamed_;
        leaveOut(LeftOutReason::Refused, rom->line, name, {}, problem);
        continue;
      }
      if (rom->size && *rom->size > kLargestDatImage) {
        leaveOut(LeftOutReason::TooLarge, rom->line, name, std::to_string(*rom->size));
        continue;
      }
      Candidate c;
      c.record.size = rom->size.value_or(RomRecord::kNoSize);
      c.record.crc = *rom->crc;
      c.record.badDump = isBadDump(rom->status);
      const base::Digest& hash = strongestHash(*rom);
      c.record.hashKind = hash.kind;
      const auto bytes = hash.value();
      c.record.hash = arena_.add(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      c.record.displayName = arena_.add(name);
      c.firstName = c.record.displayName;
      const std::string_view romName = std::string_view(rom->name).substr(0, kMaxDisplayName);
      c.romShared = static_cast<std::uint16_t>(sharedPrefix(name, romName));
      c.romRest = arena_.add(romName.substr(c.romShared));
      c.line = static_cast<std::uint32_t>(rom->line);
      c.romPart = static_cast<std::uint16_t>(romPart);
      candidates_.push_back(c);
      checkBounds();
    }
  }

  DatLoad finish(const std::string& datName, const std::string& datVersion, const std::string& fileName) {
    if (!overBound_.empty()) return {std::nullopt, overBound_};
    const std::vector<std::uint32_t> order = giveEachNameOnce();
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> duplicates = leaveOutDuplicates(order);
    if (!overBound_.empty()) return {std::nullopt, overBound_};

    std::vector<RomRecord> records;
    std::vector<int> finalIndex(candidates_.size(), -1);
    for (const std::uint32_t i : order) {
      Candidate& c = candidates_[i];
      if (c.dropped) continue;
      finalIndex[i] = static_cast<int>(records.size());
      // The rom's name as its final display name shares it.
      const std::string rom = romNameOf(c);
      const std::size_t shared = sharedPrefix(arena_.view(c.record.displayName), rom);
      c.record.romNameShared = static_cast<std::uint16_t>(shared);
      if (shared >= c.romShared) {
        const auto skip = static_cast<std::uint32_t>(shared - c.romShared);
        c.record.romNameRest = {c.romRest.at + skip, c.romRest.length - skip};
      } else {
        c.record.romNameRest = arena_.add(std::string_view(rom).substr(shared));
      }
      records.push_back(c.record);
    }
    for (const auto& [left, kept] : duplicates) {
      LeftOut l;
      l.reason = LeftOutReason::Duplicate;
      l.line = candidates_[left].line;
      l.name = candidates_[left].record.displayName;
      l.keptAs = finalIndex[kept];
      leftOut_.push_back(l);
    }
    if (records.empty()) {
      if (unnamed_ > 0 && unnamed_ == romsWithCrc_) {
        return {std::nullopt, "it gives no usable entry: none of its " + countText(romsWithCrc_) +
                                  " roms with a CRC belongs to a game with a name (a DAT of facts about games, "
                                  "not a set of dumps)"};
      }
      return {std::nullopt, "it gives no usable entry (no rom with a CRC and a usable name)"};
    }
    std::vector<Candidate>().swap(candidates_);
    std::string identity = datName.empty() ? fileName : datName;
    if (!datName.empty() && !datVersion.empty()) identity += " (" + datVersion + ")";
    DatTable table{RomTable(std::move(arena_), std::move(records), std::move(identity)), datName, datVersion,
                   std::move(leftOut_)};
    return {std::move(table), {}};
  }

 private:
  std::string_view nameOf(std::uint32_t i) const { return arena_.view(candidates_[i].record.displayName); }

  // A rom's name less its extension, as base::withoutExtension cuts it.
  static std::string_view stemOf(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
  }

  // The same dump listed again under one name in a game is one entry: the
  // later listings go, silently, and the order of the rest stays.
  static void dropRepeatedDumps(std::vector<const DatRom*>& entries) {
    const auto key = [](const DatRom* r) {
      const base::Digest& h = strongestHash(*r);
      return std::tie(r->name, *r->crc, r->size, h.kind, h.bytes);
    };
    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
      const auto kx = key(entries[x]), ky = key(entries[y]);
      return kx != ky ? kx < ky : x < y;
    });
    std::vector<bool> again(entries.size());
    for (std::size_t k = 1; k < order.size(); ++k) again[order[k]] = key(entries[order[k]]) == key(entries[order[k - 1]]);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (!again[i]) entries[kept++] = entries[i];
    entries.resize(kept);
  }

  std::string romNameOf(const Candidate& c) const {
    return std::string(arena_.view(c.firstName).substr(0, c.romShared)) + std::string(arena_.view(c.romRest));
  }

  // The candidates still in, by name, then file order.
  std::vector<std::uint32_t> byName() const {
    std::vector<std::uint32_t> order;
    order.reserve(candidates_.size());
    for (std::size_t i = 0; i < candidates_.size(); ++i)
      if (!candidates_[i].dropped) order.push_back(static_cast<std::uint32_t>(i));
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      const int c = nameOf(a).compare(nameOf(b));
      return c != 0 ? c < 0 : a < b;
    });
    return order;
  }

  // Calls f(n, i) for every candidate i that is the n-th after the first
  // of a run of equal names in order.
  template <class F>
  void forEachRepeat(const std::vector<std::uint32_t>& order, F f) {
    for (std::size_t g = 0; g < order.size();) {
      std::size_t end = g + 1;
      while (end < order.size() && nameOf(order[end]) == nameOf(order[g])) ++end;
      for (std::size_t i = g + 1; i < end; ++i) f(i - g, order[i]);
      g = end;
    }
  }

  void rename(std::uint32_t i, const std::string& name) {
    Candidate& c = candidates_[i];
    const NameProblem problem = checkFileName(name, kMaxDisplayName);
    if (problem != NameProblem::None) {
      c.dropped = true;
      leaveOut(LeftOutReason::Refused, c.line, name, {}, problem);
      return;
    }
    c.record.displayName = arena_.add(name);
    checkBounds();
  }

  // Gives every candidate a name of its own; the candidates still in, by
  // name, as it leaves them. Each step sorts again only when it renamed.
  std::vector<std::uint32_t> giveEachNameOnce() {
    std::vector<std::uint32_t> order = byName();
    std::vector<std::pair<std::uint32_t, std::string>> renames;
    const auto apply = [&] {
      if (renames.empty()) return false;
      for (const auto& [i, name] : renames) rename(i, name);
      renames.clear();
      order = byName();
      return true;
    };
    // Later entries of a name are told apart by their rom's whole name...
    forEachRepeat(order, [&](std::size_t, std::uint32_t i) {
      const Candidate& c = candidates_[i];
      std::string name(nameOf(i).substr(0, c.romPart));
      name += romNameOf(c);
      if (name != nameOf(i)) renames.emplace_back(i, std::move(name));
    });
    apply();
    // ... then, where even that repeats, by a number: " (2)", " (3)", ...
    forEachRepeat(order, [&](std::size_t nth, std::uint32_t i) {
      renames.emplace_back(i, std::string(nameOf(i)) + " (" + std::to_string(nth + 1) + ")");
    });
    if (!apply()) return order;
    // A numbered name that another entry holds already is left out.
    bool dropped = false;
    forEachRepeat(order, [&](std::size_t, std::uint32_t i) {
      Candidate& c = candidates_[i];
      c.dropped = dropped = true;
      leaveOut(LeftOutReason::NameTaken, c.line, nameOf(i), {});
    });
    if (dropped) std::erase_if(order, [&](std::uint32_t i) { return candidates_[i].dropped; });
    return order;
  }

  // Of the entries with one CRC and size, those whose hashes differ (of one
  // kind) are different dumps; an entry without a hash, or with one of
  // another kind, is the same dump as the first in table order. Returns
  // (left out, kept) pairs in table order; the left out are dropped.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> leaveOutDuplicates(const std::vector<std::uint32_t>& order) {
    std::vector<std::uint32_t> rank(candidates_.size());
    for (std::size_t r = 0; r < order.size(); ++r) rank[order[r]] = static_cast<std::uint32_t>(r);
    std::vector<std::uint32_t> byDump = order;
    std::sort(byDump.begin(), byDump.end(), [&](std::uint32_t a, std::uint32_t b) {
      const RomRecord &x = candidates_[a].record, &y = candidates_[b].record;
      return std::tie(x.crc, x.size, rank[a]) < std::tie(y.crc, y.size, rank[b]);
    });
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    std::unordered_map<std::string_view, std::uint32_t> keptByHash;
    for (std::size_t g = 0; g < byDump.size();) {
      const RomRecord& first = candidates_[byDump[g]].record;
      std::size_t end = g + 1;
      while (end < byDump.size() && candidates_[byDump[end]].record.crc == first.crc &&
             candidates_[byDump[end]].record.size == first.size)
        ++end;
      if (end - g > 1) {
        keptByHash.clear();
        keptByHash.emplace(arena_.view(first.hash), byDump[g]);
      }
      for (std::size_t k = g + 1; k < end; ++k) {
        const RomRecord& r = candidates_[byDump[k]].record;
        std::uint32_t keptAs = byDump[g];
        bool distinct = false;
        if (first.hashKind != base::HashKind::None && r.hashKind == first.hashKind) {
          const auto [at, added] = keptByHash.emplace(arena_.view(r.hash), byDump[k]);
          distinct = added;
          keptAs = at->second;
        }
        if (distinct) continue;
        candidates_[byDump[k]].dropped = true;
        pairs.emplace_back(byDump[k], keptAs);
      }
      g = end;
    }
    std::sort(pairs.begin(), pairs.end(), [&](const auto& a, const auto& b) { return rank[a.first] < rank[b.first]; });
    return pairs;
  }

  void leaveOut(LeftOutReason reason, std::size_t line, std::string_view name, std::string_view detail,
                NameProblem problem = NameProblem::None) {
    LeftOut l;
    l.reason = reason;
    l.problem = problem;
    l.line = static_cast<std::uint32_t>(line);
    l.name = arena_.add(name.substr(0, kMaxDisplayName));
    l.detail = arena_.add(detail.substr(0, kMaxDisplayName));
    leftOut_.push_back(l);
    checkBounds();
  }

  void checkBounds() {
    if (!overBound_.empty()) return;
    if (candidates_.size() + leftOut_.size() > kMaxDatRoms) {
      overBound_ = "it gives more than " + countText(kMaxDatRoms) + " roms with a CRC, more than a run may hold";
    } else if (arena_.bytesHeld() > kMaxDatTextBytes) {
      overBound_ = "the names of its roms take more than " + std::to_string(kMaxDatTextBytes >> 20) +
                   " MiB, more than a run may hold";
    }
  }

  TextArena arena_;
  std::vector<Candidate> candidates_;
  std::vector<LeftOut> leftOut_;
  std::string overBound_;
  std::size_t romsWithCrc_ = 0;  // roms that could be entries
  std::size_t unnamed_ = 0;      // of those, refused for want of a name
};

std::string plural(std::size_t n, const char* one, const char* many) { return countText(n) + " " + (n == 1 ? one : many); }

}  // namespace

std::string countText(std::size_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string datFilePath(const std::string& home, const std::string& configured) {
  std::string path = configured;
  for (char& c : path)
    if (c == '/' || c == '\\') c = platform::kSeparator;
  return platform::isAbsolutePath(path) ? path : home + path;
}

std::string DatTable::leftOutLine(const LeftOut& l) const {
  const std::string what = quoted(table.text(l.name));
  const std::string where = "line " + std::to_string(l.line) + ": ";
  switch (l.reason) {
    case LeftOutReason::Malformed:
      return where + "rom " + what + " is left out: " + std::string(table.text(l.detail));
    case LeftOutReason::Refused:
      return where + "entry " + what + " is refused: " + std::string(nameProblemText(l.problem));
    case LeftOutReason::TooLarge:
      return where + "entry " + what + " is left out: its size " + std::string(table.text(l.detail)) +
             " is larger than the " + std::to_string(kLargestDatImage >> 20) + " MiB an image may have";
    case LeftOutReason::NameTaken:
      return where + "entry " + what + " is left out: an earlier entry has that name";
    case LeftOutReason::Duplicate: {
      const bool sized = table.imageSize(l.keptAs).has_value();
      return "entry " + what + " is left out: its CRC " + base::crcText(table.crc(l.keptAs)) +
             (sized ? " and size are those of " : " is that of ") + quoted(table.displayName(l.keptAs));
    }
  }
  return {};
}

std::vector<std::string> DatTable::summary() const {
  constexpr std::size_t kNamedAtMost = 5;
  std::vector<std::string> lines;
  if (leftOut.size() <= kNamedAtMost) {
    for (const LeftOut& l : leftOut) lines.push_back(leftOutLine(l));
    return lines;
  }
  std::size_t counts[5] = {};
  for (const LeftOut& l : leftOut) ++counts[static_cast<std::size_t>(l.reason)];
  const char* const kAudit = "; `audit` lists them";
  if (const std::size_t n = counts[std::size_t(LeftOutReason::Malformed)])
    lines.push_back(plural(n, "rom left out: a size, crc or hash it gives is malformed",
                           "roms left out: a size, crc or hash they give is malformed") + kAudit);
  if (const std::size_t n = counts[std::size_t(LeftOutReason::Refused)])
    lines.push_back(plural(n, "entry refused: its name cannot be a file name",
                           "entries refused: their names cannot be file names") + kAudit);
  if (const std::size_t n = counts[std::size_t(LeftOutReason::TooLarge)])
    lines.push_back(plural(n, "entry left out: it is larger than any image", "entries left out: they are larger than any image") +
                    kAudit);
  if (const std::size_t n = counts[std::size_t(LeftOutReason::NameTaken)])
    lines.push_back(plural(n, "entry left out: an earlier entry has its name",
                           "entries left out: earlier entries have their names") + kAudit);
  if (const std::size_t n = counts[std::size_t(LeftOutReason::Duplicate)])
    lines.push_back(plural(n, "entry left out: it shares a rom with an earlier entry",
                           "entries left out: they share a rom with an earlier entry") + kAudit);
  return lines;
}

DatLoad datTableOf(const DatFile& dat, const std::string& fileName) {
  TableBuilder builder(dat.roms.size());
  // The roms of one game lie together.
  for (std::size_t first = 0; first < dat.roms.size();) {
    std::size_t end = first + 1;
    while (end < dat.roms.size() && dat.roms[end].gameNumber == dat.roms[first].gameNumber) ++end;
    builder.game(std::span<const DatRom>(dat.roms).subspan(first, end - first));
    first = end;
  }
  return builder.finish(dat.name, dat.version, fileName);
}

DatLoad loadDatTable(platform::FileSystem& fs, const std::string& path) {
  // Only a regular file is opened: a FIFO would hang the open, a device or
  // a directory gives no DAT.
  switch (fs.pathKind(path)) {
    case platform::PathKind::Regular: break;
    case platform::PathKind::Missing: return {std::nullopt, "it cannot be opened"};
    case platform::PathKind::Directory: return {std::nullopt, "it is a directory, not a file"};
    case platform::PathKind::Other: return {std::nullopt, "it is not a regular file (a device, a FIFO or the like)"};
  }
  const auto file = fs.open(path, platform::OpenMode::Read);
  if (!file) return {std::nullopt, "it cannot be opened"};
  std::uint8_t head[sizeof kZipMagic] = {};
  const bool zipped =
      platform::readFully(*file, head, sizeof head) == sizeof head && std::equal(head, head + sizeof head, kZipMagic);
  if (!file->seek(0)) return {std::nullopt, "it cannot be read"};
  const std::uint64_t fileBytes = file->size().value_or(0);
  if (fileBytes > kMaxDatBytes) {
    return {std::nullopt, "it is larger than " + std::to_string(kMaxDatBytes >> 20) + " MiB"};
  }

  // The DAT is read piece by piece, never held whole; a zipped one through
  // the ZIP reader.
  const archive::ZlibApi zlib;
  std::unique_ptr<archive::ZipArchive> zip;
  std::unique_ptr<archive::ZipEntryStream> entry;
  std::uint64_t datBytes = fileBytes;
  if (zipped) {
    archive::ZipFailure failure;
    zip = archive::openZip(fs, path, failure);
    if (!zip) return {std::nullopt, std::string("its ZIP archive cannot be read: ") + (failure.step ? failure.step : "")};
    std::string error;
    const std::optional<archive::ZipEntry> only = onlyFileOf(*zip, error);
    if (!only) return {std::nullopt, error};
    datBytes = only->uncompressedSize;
    entry = std::make_unique<archive::ZipEntryStream>(zlib, *zip, *only);
  }
  // About one rom in a hundred bytes: room for the entries is taken once.
  TableBuilder builder(static_cast<std::size_t>(datBytes / 100));
  bool readFailed = false;
  const DatInput input = [&](std::uint8_t* into, std::size_t room) -> std::size_t {
    // A DAT past a bound is read no further.
    if (!builder.overBound().empty()) return 0;
    if (entry) {
      const std::size_t n = entry->read(into, room);
      readFailed = readFailed || entry->failed();
      return n;
    }
    const std::size_t n = file->read(into, room);
    if (n < room && file->error() != 0) readFailed = true;
    return n;
  };
  const DatReadResult read = readDat(input, [&](std::span<DatRom> roms) { builder.game(roms); });
  if (!builder.overBound().empty()) return {std::nullopt, builder.overBound()};
  if (readFailed) return {std::nullopt, zipped ? "the DAT in its ZIP archive cannot be unpacked" : "it cannot be read"};
  if (!read.dat) return {std::nullopt, read.error};
  const std::size_t cut = path.find_last_of(platform::kSeparator);
  return builder.finish(read.dat->name, read.dat->version, cut == std::string::npos ? path : path.substr(cut + 1));
}

}  // namespace nolt::catalog
