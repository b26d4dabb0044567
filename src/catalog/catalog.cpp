// The catalog reader (placeholder until it lands: every message is unknown).
#include "catalog/catalog.h"

#include <cstdio>

#include "msg/format.h"

namespace kvx {
uint32_t catFetch(int number, char *, char *out, va_list *) {
  std::snprintf(out, 512, "Unable to format message number %d", number);
  return 0x3000;
}
int catOpen(const char *) { return 1; }
void catCacheClear() {}
void catClose() {}
}  // namespace kvx
