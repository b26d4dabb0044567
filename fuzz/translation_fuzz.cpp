// The translation check: an arbitrary base and translation (split at the
// first NUL). The result is 0, -1 or -2, the reason a NUL-terminated text
// inside its buffer; a source against itself is never a fault of the base.
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalog/compiler.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kvx::fuzz::quietPlatform();
  const char *p = reinterpret_cast<const char *>(data);
  const void *z = std::memchr(p, 0, size);
  size_t baseLen = z ? static_cast<size_t>(static_cast<const char *>(z) - p) : size;
  const char *tr = z ? p + baseLen + 1 : p + size;
  size_t trLen = z ? size - baseLen - 1 : 0;
  char err[512];
  std::memset(err, 0x55, sizeof err);
  int r = kvx::catCheckTranslation(p, baseLen, tr, trLen, err, sizeof err);
  if (r != 0 && r != -1 && r != -2) std::abort();
  if (r != 0 && !std::memchr(err, 0, sizeof err)) std::abort();
  char tiny[1];
  kvx::catCheckTranslation(p, baseLen, tr, trLen, tiny, sizeof tiny);
  kvx::catCheckTranslation(p, baseLen, tr, trLen, nullptr, 0);
  // A source that parses, checked against itself, passes or is refused for
  // a text whose positions nothing can feed; it is never blamed as a base.
  if (r != -2) {
    int self = kvx::catCheckTranslation(p, baseLen, p, baseLen, err, sizeof err);
    if (self != 0 && (self != -1 || !std::strstr(err, "line "))) std::abort();
  }
  return 0;
}
