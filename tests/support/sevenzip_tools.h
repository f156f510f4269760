// 7z archives for the tests: written by 7zz (Debian 7zip) at test time,
// and patched by hand where a test needs a header no archiver writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

inline constexpr const char* kSevenZip = "/usr/bin/7zz";

bool haveSevenZip();

// Runs 7zz "a" in dir with the given switches, adding the given files to
// archive; true when it succeeded.
bool sevenZipAdd(const std::filesystem::path& dir, const std::string& switches, const std::filesystem::path& archive,
                 const std::vector<std::string>& files);

// In the archive's next header (the bytes the start header points at),
// finds the first occurrence of prefix and writes replacement skip bytes
// after it, then makes both header CRCs right again; false when prefix is
// not there.
bool patchNextHeader(std::vector<std::uint8_t>& archive, const std::vector<std::uint8_t>& prefix, std::size_t skip,
                     const std::vector<std::uint8_t>& replacement);

}  // namespace testing_support
