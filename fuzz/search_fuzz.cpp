// The path clean-up and the file search: arbitrary names and directory lists.
#include <cstdio>
#include <cstring>
#include <string>

#include "msg/context.h"
#include "fs/search.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kvx::fuzz::quietPlatform();
  // The first NUL splits the input: "a\0b;c" gives the name "a" and the list "b;c"; without one
  // the whole input is the name.
  const uint8_t *split = static_cast<const uint8_t *>(std::memchr(data, 0, size));
  std::string name(reinterpret_cast<const char *>(data), split ? size_t(split - data) : size);
  std::string list = split ? std::string(reinterpret_cast<const char *>(split + 1), size - (split - data) - 1) : "";
  // Cuts the list at its own first NUL, where a C string ends.
  list = list.c_str();
  char text[kvx::kPathMax + 1];
  std::snprintf(text, sizeof text, "%s", name.c_str());
  kvx::fsCleanPath(text);
  kvx::fsRemoveTrailingSeparator(text);
  // A copy, so the shared globals keep their own directory pointers.
  kvx::SysGlobals block = *kvx::g_sysGlobals;
  block.installDir = list.data();
  block.searchDir2 = list.data();
  char result[kvx::kPathMax + 1];
  for (int kind = 1; kind <= 3; ++kind) kvx::fsSearch(name.c_str(), kind, result, &block);
  return 0;
}
