// SPDX-License-Identifier: MIT
// 7z and ZIP archives for the tests: written by 7zz (Debian 7zip) and
// Info-ZIP zip at test time,
// and patched by hand where a test needs a header no archiver writes.
// Under Wine, where no Linux program can be started, the Windows suite
// takes each archive from the cache that the Linux suite, run before it,
// keeps of every archive 7zz wrote (NOLTSV_ARCHIVER_CACHE), found by what
// went into it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

inline constexpr const char* kSevenZip = "/usr/bin/7zz";
inline constexpr const char* kInfoZip = "/usr/bin/zip";

// True when archives can be had: 7zz is installed, or (Windows) the
// cache is there.
bool haveSevenZip();

// Runs 7zz "a" in dir with the given switches, adding the given files to
// archive (on Windows: takes the archive the Linux suite made of the same
// switches, names and bytes); true when it succeeded.
bool sevenZipAdd(const std::filesystem::path& dir, const std::string& switches, const std::filesystem::path& archive,
                 const std::vector<std::string>& files);

// The same for Info-ZIP zip: runs "zip -q" with the switches in dir.
bool haveInfoZip();
bool infoZipAdd(const std::filesystem::path& dir, const std::string& switches, const std::filesystem::path& archive,
                const std::vector<std::string>& files);

// In the archive's next header (the bytes the start header points at),
// finds the first occurrence of prefix and writes replacement skip bytes
// after it, then makes both header CRCs right again; false when prefix is
// not there.
bool patchNextHeader(std::vector<std::uint8_t>& archive, const std::vector<std::uint8_t>& prefix, std::size_t skip,
                     const std::vector<std::uint8_t>& replacement);

}  // namespace testing_support
