// The catalog cache: 200 chains of raw message texts keyed by number, never
// evicting, alive from the first catalog open until msgClose. Negative
// numbers are never looked up or stored (their chain index would be negative).
// Entries are laid one after another in 16 KB blocks, so a first use costs
// no allocation of its own; the close frees the blocks.
// Entries are added and the table freed under the process lock; a lookup may
// run without it: an entry is published whole, and the close waits for the
// lookups under way before it frees what they may be reading.
#include <atomic>
#include <cstring>
#include <thread>

#include "catalog/catalog_state.h"
#include "diag/msgids.h"
#include "mem/pool.h"

namespace kvx {

struct CacheEntry {
  int32_t number;    // message number
  uint32_t length;   // bytes of text
  CacheEntry *next;  // next entry of the chain
  // the raw text bytes follow
  char *text() { return reinterpret_cast<char *>(this + 1); }
};
static_assert(sizeof(CacheEntry) <= 16, "an entry is its text plus 16 bytes");

// A block of entries: the next block (the one filled before), the bytes
// used, then the entries.
struct CacheBlock {
  CacheBlock *next;
  uint32_t used;
  alignas(CacheEntry) char bytes[16 * 1024 - 2 * sizeof(void *)];
};

namespace {

// Room for an entry of length text bytes (the length plus 16, as an entry of
// its own would take): in the block being filled, else in a new one; null
// when none can be had.
CacheEntry *entryRoom(uint32_t length) {
  uint32_t size = (length + 16 + alignof(CacheEntry) - 1) & ~static_cast<uint32_t>(alignof(CacheEntry) - 1);
  CacheBlock *b = g_catalog.cacheBlocks;
  if (!b || sizeof b->bytes - b->used < size) {
    b = static_cast<CacheBlock *>(sysAlloc(sizeof(CacheBlock), kSrcDrmsg, __LINE__));
    if (!b) return nullptr;
    b->next = g_catalog.cacheBlocks;
    b->used = 0;
    g_catalog.cacheBlocks = b;
  }
  auto *e = reinterpret_cast<CacheEntry *>(b->bytes + b->used);
  b->used += size;
  return e;
}

std::atomic_ref<int32_t> lookupsUnderWay() { return std::atomic_ref<int32_t>(g_catalog.lookupsUnderWay); }

CacheEntry **loadTable() { return std::atomic_ref<CacheEntry **>(g_catalog.cache).load(std::memory_order_acquire); }
CacheEntry *loadHead(CacheEntry **table, int number) {
  return std::atomic_ref<CacheEntry *>(table[number % kCatChains]).load(std::memory_order_acquire);
}

}  // namespace

bool catCacheExists() { return g_catalog.cache != nullptr; }

// Called by the open when the table does not exist yet.
bool catCacheCreate() {
  if (g_catalog.cache) return true;
  auto *table = static_cast<CacheEntry **>(sysAlloc(kCatChains * sizeof(CacheEntry *), kSrcDrmsg, __LINE__));
  if (!table) return false;
  std::memset(table, 0, kCatChains * sizeof(CacheEntry *));
  std::atomic_ref<CacheEntry **>(g_catalog.cache).store(table, std::memory_order_release);
  return true;
}

int catCacheLookupShared(int number, char *assembly) {
  if (number < 0) return -1;
  int found = -1;
  lookupsUnderWay().fetch_add(1);
  if (CacheEntry **table = loadTable()) {
    for (CacheEntry *e = loadHead(table, number); e; e = e->next) {
      if (e->number != number) continue;
      std::memcpy(assembly, e->text(), e->length);
      found = static_cast<int>(e->length);
      break;
    }
  }
  lookupsUnderWay().fetch_sub(1);
  return found;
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
  CacheEntry *e = entryRoom(length);
  if (!e) return;
  e->number = number;
  e->length = length;
  std::memcpy(e->text(), text, length);
  CacheEntry *&head = g_catalog.cache[number % kCatChains];
  e->next = head;
  std::atomic_ref<CacheEntry *>(head).store(e, std::memory_order_release);  // whole before it is seen
}

void catCacheClear() {
  CacheEntry **table = g_catalog.cache;
  std::atomic_ref<CacheEntry **>(g_catalog.cache).store(nullptr);  // out of reach first
  if (!table) return;
  // A lookup that found the table before it went out of reach finishes first.
  while (lookupsUnderWay().load() != 0) std::this_thread::yield();
  for (CacheBlock *b = g_catalog.cacheBlocks; b;) {
    CacheBlock *next = b->next;
    sysFree(b, kSrcDrmsg, __LINE__);
    b = next;
  }
  g_catalog.cacheBlocks = nullptr;
  sysFree(table, kSrcDrmsg, __LINE__);
}

}  // namespace kvx
