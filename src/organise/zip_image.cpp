// SPDX-License-Identifier: MIT
#include "organise/zip_image.h"

#include <cstring>
#include <vector>

#include "archive/zip/torrentzip_form.h"
#include "archive/zip/torrentzip_writer.h"
#include "archive/zip/zip_reader.h"
#include "base/crc32.h"
#include "base/system.h"
#include "platform/file.h"

namespace nolt::organise {

namespace {

// Archives of one image are small; anything larger is no archive of ours.
constexpr std::uint64_t kLargestChecked = 64u << 20;

// Returns an empty string when every check passes, otherwise the reason as a clause. The recorded
// size and CRC are compared before anything is unpacked.
std::string readBack(platform::FileSystem& fs, const archive::ZlibApi& zlib, const std::string& path,
                     const ZipImage& image) {
  archive::ZipFailure failure;
  std::unique_ptr<archive::ZipArchive> zip = archive::openZip(fs, path, failure);
  if (!zip) return "it does not read back as a ZIP archive";
  const archive::ZipEntry* entry = archive::nextZipEntry(*zip, failure);
  if (!entry || entry->displayName() != image.member) return "it does not read back with its member";
  // Copied before the reader moves on, so the later checks do not depend on what entry points to
  // after the next call.
  const archive::ZipEntry member = *entry;
  // A null entry can mean the end or a failure, so failure.step must also be unset for the archive
  // to count as having one member.
  if (archive::nextZipEntry(*zip, failure) || failure.step) return "it reads back with more than its member";
  const std::uint32_t crc = base::computeCrc32(0, image.bytes.data(), image.bytes.size());
  // The size must match before unpacking: the buffer is sized from the image, and readZipEntry is
  // handed a bare pointer without its length.
  if (member.uncompressedSize != image.bytes.size() || member.crc != crc)
    return "its member's size or CRC reads back wrong";
  std::vector<std::uint8_t> data(image.bytes.size());
  if (archive::readZipEntry(zlib, *zip, member, data.data(), failure) != 0) return "its member does not unpack";
  // This CRC is taken over the unpacked bytes, not from the archive's own record.
  if (base::computeCrc32(0, data.data(), data.size()) != crc) return "its member unpacks with the wrong CRC";
  if (image.hash.given() && base::computeDigest(image.hash.kind, data) != image.hash)
    return "its member unpacks with the wrong " + std::string(base::hashName(image.hash.kind));
  return {};
}

}  // namespace

std::string zippedDirName() { return std::string(base::kSystemCode) + "Zipped"; }

std::string writeCheckedZip(platform::FileSystem& fs, const archive::ZlibApi& zlib, const std::string& path,
                            const ZipImage& image) {
  // The archive is built in memory first, so a failure here leaves nothing at path.
  const archive::TorrentZipBytes archive = archive::torrentZip({{image.member, image.bytes}});
  if (!archive.error.empty()) return archive.error;
  std::unique_ptr<platform::File> file = fs.open(path, platform::OpenMode::CreateNew);
  if (!file) return "its archive " + path + " cannot be created";
  const bool written = file->write(archive.bytes.data(), archive.bytes.size()) && file->sync();
  // Read before close, so that the error number of a failed write or sync is the one reported;
  // close supplies its own only when there was none.
  int error = file->error();
  // Closed in any case: the journal learns what the file holds.
  const bool closed = file->close();
  if (!closed && error == 0) error = file->error();
  if (!written || !closed) return "its archive " + path + " cannot be written: " + std::strerror(error);
  // Runs after the close and opens path anew, so it checks the file rather than the bytes in
  // memory.
  return readBack(fs, zlib, path, image);
}

std::optional<bool> isTorrentZipOf(platform::FileSystem& fs, const std::string& path, const std::string& member) {
  std::unique_ptr<platform::File> file = fs.open(path, platform::OpenMode::Read);
  if (!file) return std::nullopt;
  const std::optional<std::uint64_t> size = file->size();
  if (!size) return std::nullopt;
  // Checked before the buffer is allocated. A file of exactly 64 MiB is still read; a larger one
  // is a plain false, not an unreadable file.
  if (*size > kLargestChecked) return false;
  std::vector<std::uint8_t> bytes(*size);
  if (platform::readFully(*file, bytes.data(), bytes.size()) != bytes.size()) return std::nullopt;
  const archive::TorrentZipCheck check = archive::checkTorrentZip(bytes);
  // The count is tested before names[0], which needs at least one name.
  return check.inForm && check.names.size() == 1 && check.names[0] == member;
}

}  // namespace nolt::organise
