// The catalog cache: 200 chains of raw message texts keyed by number, never
// evicting, alive from the first catalog open until msgClose. Negative
// numbers are never looked up or stored (their chain index would be negative).
// Entries are laid one after another in 16 KB blocks, so a first use costs
// no allocation of its own; the close frees the blocks.
// Once the chains hold two entries each on average, an index in front of
// them finds an entry by its number with a probe or two, so a hit reads a
// slot and its entry rather than every entry of a chain before it; the
// chains stay whole behind it, walked alone when the index cannot be had.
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

// An open-addressed table of entry pointers by number, linear probing, at
// most half full. A grown index replaces the one before, which stays (on
// older) until the close, since a lookup may still be reading it.
struct CacheIndex {
  CacheIndex *older;
  uint32_t shift;  // 32 minus the bits of the slot count
  uint32_t used;
  CacheEntry **slots() { return reinterpret_cast<CacheEntry **>(this + 1); }
  uint32_t mask() const { return (1u << (32 - shift)) - 1; }
  uint32_t home(int number) const { return (static_cast<uint32_t>(number) * 2654435769u) >> shift; }
};

namespace {

constexpr uint32_t kIndexFrom = 2 * kCatChains;  // entries when the index is made
constexpr uint32_t kIndexFirstBits = 10;         // room for more than kIndexFrom at half full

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

CacheIndex *loadIndex() { return std::atomic_ref<CacheIndex *>(g_catalog.cacheIndex).load(std::memory_order_acquire); }

CacheIndex *newIndex(uint32_t bits) {
  size_t slots = size_t{1} << bits;
  auto *ix =
      static_cast<CacheIndex *>(sysAlloc(sizeof(CacheIndex) + slots * sizeof(CacheEntry *), kSrcDrmsg, __LINE__));
  if (!ix) return nullptr;
  *ix = {nullptr, 32 - bits, 0};
  std::memset(ix->slots(), 0, slots * sizeof(CacheEntry *));
  return ix;
}

// The entry for number in ix, or null.
CacheEntry *indexFind(CacheIndex *ix, int number) {
  for (uint32_t i = ix->home(number);; i = (i + 1) & ix->mask()) {
    CacheEntry *e = std::atomic_ref<CacheEntry *>(ix->slots()[i]).load(std::memory_order_acquire);
    if (!e || e->number == number) return e;
  }
}

// e into ix, in place of an older entry of its number unless keepOlder
// (the index made from the chains, newest first); published whole.
void indexPut(CacheIndex *ix, CacheEntry *e, bool keepOlder = false) {
  uint32_t i = ix->home(e->number);
  for (CacheEntry *at; (at = ix->slots()[i]) && at->number != e->number;) i = (i + 1) & ix->mask();
  if (ix->slots()[i] && keepOlder) return;
  if (!ix->slots()[i]) ++ix->used;
  std::atomic_ref<CacheEntry *>(ix->slots()[i]).store(e, std::memory_order_release);
}

// Publish ix as the index (null: none from now on).
void setIndex(CacheIndex *ix) {
  std::atomic_ref<CacheIndex *>(g_catalog.cacheIndex).store(ix, std::memory_order_release);
}

// A new index of 1 << bits slots, kept for the close to free; null when it
// cannot be had.
CacheIndex *keptIndex(uint32_t bits) {
  CacheIndex *ix = newIndex(bits);
  if (!ix) return nullptr;
  ix->older = g_catalog.cacheIndexes;
  g_catalog.cacheIndexes = ix;
  return ix;
}

// The index of every entry so far, made from the chains when they reach
// kIndexFrom entries; none when it cannot be had.
void indexMake() {
  CacheIndex *ix = keptIndex(kIndexFirstBits);
  if (!ix) return;
  for (int c = 0; c < kCatChains; ++c)
    for (CacheEntry *e = g_catalog.cache[c]; e; e = e->next) indexPut(ix, e, true);
  setIndex(ix);
}

// The new entry e into the index, grown first when it would be more than
// half full. An index that cannot grow is dropped: the chains answer alone
// from then on.
void indexAdd(CacheEntry *e) {
  if (++g_catalog.cacheEntries == kIndexFrom) return indexMake();
  CacheIndex *ix = g_catalog.cacheIndex;
  if (!ix) return;
  uint32_t slots = ix->mask() + 1;
  if (2 * (ix->used + 1) > slots) {
    CacheIndex *grown = keptIndex(33 - ix->shift);  // the one it replaces stays: a lookup may be reading it
    if (grown)
      for (uint32_t i = 0; i < slots; ++i)
        if (CacheEntry *old = ix->slots()[i]) indexPut(grown, old);
    setIndex(grown);
    if (!grown) return;
    ix = grown;
  }
  indexPut(ix, e);
}

// The entry for number: by the index, else down its chain.
CacheEntry *find(CacheEntry **table, CacheIndex *ix, int number) {
  if (ix) return indexFind(ix, number);
  for (CacheEntry *e = loadHead(table, number); e; e = e->next)
    if (e->number == number) return e;
  return nullptr;
}

void freeIndexes(CacheIndex *ix) {
  while (ix) {
    CacheIndex *older = ix->older;
    sysFree(ix, kSrcDrmsg, __LINE__);
    ix = older;
  }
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
    if (CacheEntry *e = find(table, loadIndex(), number)) {
      std::memcpy(assembly, e->text(), e->length);
      found = static_cast<int>(e->length);
    }
  }
  lookupsUnderWay().fetch_sub(1);
  return found;
}

int catCacheLookup(int number, char *assembly) {
  if (!g_catalog.cache || number < 0) return -1;
  CacheEntry *e = find(g_catalog.cache, g_catalog.cacheIndex, number);
  if (!e) return -1;
  std::memcpy(assembly, e->text(), e->length);
  return static_cast<int>(e->length);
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
  indexAdd(e);
}

void catCacheClear() {
  CacheEntry **table = g_catalog.cache;
  std::atomic_ref<CacheEntry **>(g_catalog.cache).store(nullptr);  // out of reach first
  setIndex(nullptr);
  if (!table) return;
  // A lookup that found the table before it went out of reach finishes first.
  while (lookupsUnderWay().load() != 0) std::this_thread::yield();
  for (CacheBlock *b = g_catalog.cacheBlocks; b;) {
    CacheBlock *next = b->next;
    sysFree(b, kSrcDrmsg, __LINE__);
    b = next;
  }
  g_catalog.cacheBlocks = nullptr;
  freeIndexes(g_catalog.cacheIndexes);
  g_catalog.cacheIndexes = nullptr;
  g_catalog.cacheEntries = 0;
  sysFree(table, kSrcDrmsg, __LINE__);
}

}  // namespace kvx
