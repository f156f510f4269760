// SPDX-License-Identifier: MIT
#include "archive/libarchive/libarchive_api.h"

#include "platform/platform.h"

namespace nolt::archive {

#ifdef NOLTSV_LIBARCHIVE_STATIC

// Hands out one shared table of libarchive entry points, filled in one of two ways. A static build
// takes the addresses of linked functions. Otherwise loadLibarchive opens the library by name and
// take resolves one symbol after another into the table. The result is either complete or all
// null, so loaded() can judge it by read_new alone. The table is a function-local static: the
// first call fills it and later calls return the same object.
const LibarchiveApi& libarchive() {
  // The values are matched to fields by position, so this list must keep the order of
  // LibarchiveApi. Swapping two functions of the same type, such as the rar and rar5 ones, would
  // still compile.
  static const LibarchiveApi api = {
      &::archive_read_new,
      &::archive_read_free,
      &::archive_read_support_format_rar,
      &::archive_read_support_format_rar5,
      &::archive_read_support_format_7zip,
      &::archive_read_support_format_raw,
      &::archive_read_support_filter_lzma,
      &::archive_read_set_read_callback,
      &::archive_read_set_skip_callback,
      &::archive_read_set_seek_callback,
      &::archive_read_set_callback_data,
      &::archive_read_open1,
      &::archive_read_open_memory,
      &::archive_read_next_header,
      &::archive_read_data,
      &::archive_read_data_skip,
      &::archive_entry_pathname_utf8,
      &::archive_error_string,
      &::archive_set_error,
  };
  return api;
}

#else

namespace {

template <typename Function>
bool take(void* library, const char* name, Function& into) {
  // The type comes from the field passed in, so nothing checks that name and field belong
  // together.
  into = reinterpret_cast<Function>(platform::sharedLibrarySymbol(library, name));
  return into != nullptr;
}

}  // namespace

LibarchiveApi loadLibarchive(const char* name) {
  void* library = platform::openSharedLibrary(name);
  if (!library) return {};
  LibarchiveApi api;
  const bool all = take(library, "archive_read_new", api.read_new) &&
                   take(library, "archive_read_free", api.read_free) &&
                   take(library, "archive_read_support_format_rar", api.support_format_rar) &&
                   take(library, "archive_read_support_format_rar5", api.support_format_rar5) &&
                   take(library, "archive_read_support_format_7zip", api.support_format_7zip) &&
                   take(library, "archive_read_support_format_raw", api.support_format_raw) &&
                   take(library, "archive_read_support_filter_lzma", api.support_filter_lzma) &&
                   take(library, "archive_read_set_read_callback", api.set_read_callback) &&
                   take(library, "archive_read_set_skip_callback", api.set_skip_callback) &&
                   take(library, "archive_read_set_seek_callback", api.set_seek_callback) &&
                   take(library, "archive_read_set_callback_data", api.set_callback_data) &&
                   take(library, "archive_read_open1", api.open1) &&
                   take(library, "archive_read_open_memory", api.open_memory) &&
                   take(library, "archive_read_next_header", api.next_header) &&
                   take(library, "archive_read_data", api.read_data) &&
                   take(library, "archive_read_data_skip", api.data_skip) &&
                   take(library, "archive_entry_pathname_utf8", api.entry_pathname_utf8) &&
                   take(library, "archive_error_string", api.error_string) &&
                   take(library, "archive_set_error", api.set_error);
  // read_new is taken first, so a partly filled table would pass for loaded.
  return all ? api : LibarchiveApi{};
}

const LibarchiveApi& libarchive() {
  // A failed load is kept as well: later calls get the same empty table, with no second try.
  static const LibarchiveApi api = loadLibarchive(kLibarchiveName);
  return api;
}

#endif

}  // namespace nolt::archive
