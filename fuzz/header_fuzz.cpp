// The header generator: any catalog source it accepts gives a header that
// compiles, C++ and C, with the warnings the tests hold it to. The first byte
// picks the language; each new header is compiled (a few a second).
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <unistd.h>

#include "commands.h"
#include "support.h"

namespace {

bool compiles(const std::string &header, bool c) {
  std::string dir = "/tmp/kvx-fuzz-header-" + std::to_string(getpid());
  std::string name = c ? "fz.h" : "fz.hpp", unit = dir + (c ? "/unit.c" : "/unit.cpp");
  if (std::system(("mkdir -p '" + dir + "'").c_str()) != 0) return true;  // nowhere to try: not the header's fault
  FILE *h = std::fopen((dir + "/" + name).c_str(), "wb");
  FILE *u = std::fopen(unit.c_str(), "wb");
  if (!h || !u) {
    if (h) std::fclose(h);
    if (u) std::fclose(u);
    return true;
  }
  std::fwrite(header.data(), 1, header.size(), h);
  std::fprintf(u, "#include \"%s\"\n", name.c_str());
  std::fclose(h);
  std::fclose(u);
  std::string cmd = std::string(c ? KVX_C_COMPILER " -std=c11" : KVX_CXX_COMPILER " -std=c++20") +
                    " -fsyntax-only -Wall -Wextra -Werror -I '" KVX_INCLUDE_DIR "' '" + unit + "'";
  bool ok = std::system(cmd.c_str()) == 0;
  if (ok) {  // a failure's files stay for the report
    std::remove(unit.c_str());
    std::remove((dir + "/" + name).c_str());
    rmdir(dir.c_str());
  }
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kvx::fuzz::quietPlatform();
  if (size == 0) return 0;
  bool c = data[0] & 1;
  std::string source(reinterpret_cast<const char *>(data + 1), size - 1), header, why;
  if (!kvx::cli::catalogHeaderText(source, "fz", c, "fuzz.txt", &header, &why)) return 0;
  static std::set<size_t> tried;
  if (!tried.insert(std::hash<std::string>{}(header) ^ c).second) return 0;
  if (!compiles(header, c)) {
    std::fprintf(stderr, "an accepted source gave a header that does not compile:\n%s\n", header.c_str());
    std::abort();
  }
  return 0;
}
