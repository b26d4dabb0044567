// Locale and code-page names: arbitrary LANGUAGE, LC_* and LANG values and
// KVX_CODEPAGE give languages fit for a file name (letters, digits, "_", "-",
// starting with a letter, never "C") and a reader's code page that is a name of at most
// 20 characters and one of bytes.
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalog/catalog.h"
#include "cc/cc_names.h"
#include "fs/env.h"
#include "os/os.h"
#include "support.h"

namespace {
// The variables as the platform's getenv answers them: setenv would leak a
// copy of every value over a long run.
std::string g_values[6];
const char *const kVars[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LANG", "KVX_CODEPAGE"};
const char *fuzzGetEnv(const char *name) {
  for (int i = 0; i < 6; ++i)
    if (!std::strcmp(name, kVars[i])) return g_values[i].empty() ? nullptr : g_values[i].c_str();
  return nullptr;
}
char *emptyBlock() {
  static char empty[2] = {0, 0};
  return empty;
}
kvx::OsApi g_api;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kvx::fuzz::quietPlatform();
  static bool installed = false;
  if (!installed) {
    installed = true;
    g_api = kvx::osApi();
    g_api.getEnv = fuzzGetEnv;
    g_api.envBlock = emptyBlock;
    kvx::osInstall(&g_api);
  }
  std::string in(reinterpret_cast<const char *>(data), size);
  size_t at = 0;
  for (std::string &value : g_values) {
    size_t z = in.find('\0', at);
    value = in.substr(at, z == std::string::npos ? std::string::npos : z - at);
    at = z == std::string::npos ? in.size() : z + 1;
  }
  kvx::envResetForTests();
  char langs[kvx::kCatLanguagesMax][kvx::kCatLanguageSize];
  int n = kvx::catLanguages(langs, kvx::kCatLanguagesMax);
  if (n < 0 || n > kvx::kCatLanguagesMax) std::abort();
  for (int i = 0; i < n; ++i) {
    size_t len = strnlen(langs[i], kvx::kCatLanguageSize);
    if (len == 0 || len >= static_cast<size_t>(kvx::kCatLanguageSize) || !std::strcmp(langs[i], "C")) std::abort();
    char first = langs[i][0];
    if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) std::abort();
    for (size_t k = 0; k < len; ++k) {
      char c = langs[i][k];
      bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
      if (!ok) std::abort();
    }
  }
  char page[kvx::kCcNameSize + 8];
  std::memset(page, 0x7E, sizeof page);
  kvx::catTargetCodePage(page);
  if (strnlen(page, kvx::kCcNameSize) >= static_cast<size_t>(kvx::kCcNameSize) || page[0] == 0) std::abort();
  for (size_t k = kvx::kCcNameSize; k < sizeof page; ++k)
    if (page[k] != 0x7E) std::abort();  // nothing written past the name
  char canon[kvx::kCcNameSize];
  std::string whole = in.substr(0, 40);
  if (kvx::ccCanonicalName(whole.c_str(), canon) &&
      strnlen(canon, kvx::kCcNameSize) >= static_cast<size_t>(kvx::kCcNameSize))
    std::abort();
  kvx::ccIsBytePage(whole.c_str());
  return 0;
}
