// SPDX-License-Identifier: MIT
// The floor of a DAT's load time: expat parsing the file in the slices the
// program feeds it, with no handler but a count of the elements. Prints
// the count, so the work cannot be left out.
//
//   expat_floor FILE
#include <expat.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: expat_floor FILE\n");
    return 2;
  }
  std::FILE* f = std::fopen(argv[1], "rb");
  if (!f) {
    std::perror(argv[1]);
    return 1;
  }
  XML_Parser parser = XML_ParserCreate(nullptr);
  unsigned long elements = 0;
  XML_SetUserData(parser, &elements);
  XML_SetStartElementHandler(parser, [](void* data, const XML_Char*, const XML_Char**) {
    ++*static_cast<unsigned long*>(data);
  });
  std::vector<char> slice(64 * 1024);
  bool last = false;
  while (!last) {
    const std::size_t n = std::fread(slice.data(), 1, slice.size(), f);
    last = n < slice.size();
    if (XML_Parse(parser, slice.data(), static_cast<int>(n), last ? 1 : 0) != XML_STATUS_OK) {
      std::fprintf(stderr, "%s: line %lu: %s\n", argv[1], static_cast<unsigned long>(XML_GetCurrentLineNumber(parser)),
                   XML_ErrorString(XML_GetErrorCode(parser)));
      return 1;
    }
  }
  XML_ParserFree(parser);
  std::fclose(f);
  std::printf("%lu elements\n", elements);
  return 0;
}
