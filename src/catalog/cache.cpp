// The catalog cache: 200 chains of raw message texts keyed by number, never
// evicting, alive from the first catalog open until msgClose. Negative
// numbers are never looked up or stored (their chain index would be negative).
#include <cstring>

#include "catalog/catalog.h"
#include "diag/msgids.h"
#include "mem/pool.h"

namespace kvx {

struct CacheEntry {
  int32_t number;       // message number
  uint32_t length;      // bytes of text
  CacheEntry *next;     // next entry of the chain
  // the raw text bytes follow
  char *text() { return reinterpret_cast<char *>(this + 1); }
};
static_assert(sizeof(CacheEntry) <= 16, "an entry is its text plus 16 bytes");

bool catCacheExists() { return g_catalog.cache != nullptr; }

// Called by the open when the table does not exist yet.
bool catCacheCreate() {
  if (g_catalog.cache) return true;
  g_catalog.cache = static_cast<CacheEntry **>(sysAlloc(kCatChains * sizeof(CacheEntry *), kSrcDrmsg, __LINE__));
  if (g_catalog.cache) std::memset(g_catalog.cache, 0, kCatChains * sizeof(CacheEntry *));
  return g_catalog.cache != nullptr;
}

int catCacheLookup(int number, char *assembly) {
  if (!g_catalog.cache || number < 0) return -1;
  for (CacheEntry *e = g_catalog.cache[number % kCatChains]; e; e = e->next) {
    if (e->number != number) continue;
    std::memcpy(assembly, e->text(), e->length);
    return static_cast<int>(e->length);
  }
  return -1;
}

void catCacheAdd(int number, const char *text, uint32_t length) {
  // 140 and 337 change with every use; they are read from the file each time.
  if (msgIsVolatile(number) || number < 0 || length > kCatAssembly || !g_catalog.cache) return;
  auto *e = static_cast<CacheEntry *>(sysAlloc(length + 16, kSrcDrmsg, __LINE__));
  if (!e) return;
  e->number = number;
  e->length = length;
  std::memcpy(e->text(), text, length);
  CacheEntry *&head = g_catalog.cache[number % kCatChains];
  e->next = head;
  head = e;
}

void catCacheClear() {
  CacheEntry **table = g_catalog.cache;
  g_catalog.cache = nullptr;   // out of reach first, so nothing finds a half-freed table
  if (!table) return;
  for (int i = 0; i < kCatChains; ++i) {
    for (CacheEntry *e = table[i]; e;) {
      CacheEntry *next = e->next;
      sysFree(e, kSrcDrmsg, __LINE__);
      e = next;
    }
  }
  sysFree(table, kSrcDrmsg, __LINE__);
}

}  // namespace kvx
