// SPDX-License-Identifier: MIT
// The libarchive entry points the member decoder uses. On Linux the library
// is opened on first use rather than linked: it brings ten more libraries
// with it, and loading them all would cost every run, also the many that
// never meet an archive it decodes. The Windows program carries its own
// build of it, linked in (NOLTSV_LIBARCHIVE_STATIC).
#pragma once

#include <archive.h>
#include <archive_entry.h>

namespace nolt::archive {

struct LibarchiveApi {
  decltype(&::archive_read_new) read_new = nullptr;
  decltype(&::archive_read_free) read_free = nullptr;
  decltype(&::archive_read_support_format_rar) support_format_rar = nullptr;
  decltype(&::archive_read_support_format_rar5) support_format_rar5 = nullptr;
  decltype(&::archive_read_support_format_7zip) support_format_7zip = nullptr;
  decltype(&::archive_read_support_format_raw) support_format_raw = nullptr;
  decltype(&::archive_read_support_filter_lzma) support_filter_lzma = nullptr;
  decltype(&::archive_read_set_read_callback) set_read_callback = nullptr;
  decltype(&::archive_read_set_skip_callback) set_skip_callback = nullptr;
  decltype(&::archive_read_set_seek_callback) set_seek_callback = nullptr;
  decltype(&::archive_read_set_callback_data) set_callback_data = nullptr;
  decltype(&::archive_read_open1) open1 = nullptr;
  decltype(&::archive_read_open_memory) open_memory = nullptr;
  decltype(&::archive_read_next_header) next_header = nullptr;
  decltype(&::archive_read_data) read_data = nullptr;
  decltype(&::archive_read_data_skip) data_skip = nullptr;
  decltype(&::archive_entry_pathname_utf8) entry_pathname_utf8 = nullptr;
  decltype(&::archive_error_string) error_string = nullptr;
  decltype(&::archive_set_error) set_error = nullptr;

  bool loaded() const { return read_new != nullptr; }
};

#ifndef NOLTSV_LIBARCHIVE_STATIC
// The library's name as the system's loader knows it.
inline constexpr const char* kLibarchiveName = NOLTSV_LIBARCHIVE_SONAME;

// Opens the named library and takes every entry point; an empty record
// when it cannot be opened or lacks one.
LibarchiveApi loadLibarchive(const char* name);

// The detail a member or archive gets when the library is missing.
inline constexpr const char* kLibarchiveMissing = "libarchive could not be loaded (" NOLTSV_LIBARCHIVE_SONAME ")";
#else
inline constexpr const char* kLibarchiveMissing = "libarchive is missing";
#endif

// The entry points, loaded at the first call (or linked in). The library
// belongs to the process, so they are the process's, and never change.
const LibarchiveApi& libarchive();

}  // namespace nolt::archive
