// The environment block: arbitrary block bytes, looked up by arbitrary names.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fs/env.h"
#include "support.h"
#include "os/os.h"

namespace {
std::string g_block;
std::vector<char> g_copy;   // the block handed over; the lookup rewrites it in place
kvx::OsApi g_api;
char *fuzzBlock() {
  g_copy.assign(g_block.begin(), g_block.end());
  g_copy.push_back(0);
  g_copy.push_back(0);   // always ends with an empty entry
  return g_copy.data();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kvx::fuzz::quietPlatform();
  static bool installed = false;
  if (!installed) {
    installed = true;
    g_api = kvx::osApi();
    g_api.envBlock = fuzzBlock;
    kvx::osInstall(&g_api);
  }
  size_t half = size / 2;
  g_block.assign(reinterpret_cast<const char *>(data), half);
  std::string name(reinterpret_cast<const char *>(data + half), size - half);
  name = name.c_str();
  kvx::envResetForTests();
  kvx::envBlockLookup(name.c_str());
  kvx::envBlockLookup("PATH");
  kvx::envLookup(name.c_str());
  return 0;
}
