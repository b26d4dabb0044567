// The open-file name table: the names files were opened under, kept by file
// number so that messages can show which file a number stands for, and the
// sorted-array search it shares with the routing. The table never holds more
// than 100 names and never reads past its entries.
#include <cstdlib>

#include "fs/file.h"
#include "mem/pool.h"
#include "txt/txt.h"

namespace kvx {

namespace {

constexpr int kUnprepared = -99;

// Two 32-bit words per entry on every target, so the stride-two search works
// on the table itself; the name references live in a parallel array that the
// entries index, and re-sorting moves only the pairs.
struct Entry {
  int32_t fd;       // file number; 0 in an entry that was compacted away
  int32_t nameRef;  // index into g_table.names, fixed per entry pair
};

// The open-file name table's process state; a reset assigns its load value.
struct NameTable {
  Entry entries[kNameTableSize];
  char *names[kNameTableSize];
  int32_t sorted;    // leading entries that form the sorted region; kUnprepared before first use
  int32_t named;     // entries that hold a name
  int32_t lastHit;   // tried first by the next search
  Pool namePool;     // holds the name copies, one block each
};
constexpr NameTable kNameTableAtLoad = {{}, {}, kUnprepared, 0, 0, {}};
constinit NameTable g_table = kNameTableAtLoad;

char *&nameOf(const Entry &e) { return g_table.names[e.nameRef]; }

void prepare() {
  if (g_table.sorted != kUnprepared) return;
  for (int i = 0; i < kNameTableSize; ++i) {
    g_table.entries[i] = Entry{0, i};
    g_table.names[i] = nullptr;
  }
  g_table.sorted = 0;
  g_table.named = 0;
  g_table.lastHit = 0;
  poolInit(&g_table.namePool);
}

// File number 0 sorts after everything, the rest ascending.
int compareEntries(const void *a, const void *b) {
  int32_t x = static_cast<const Entry *>(a)->fd, y = static_cast<const Entry *>(b)->fd;
  if (x == y) return 0;
  if (x == 0) return 1;
  if (y == 0) return -1;
  return x < y ? -1 : 1;
}

void resort() { std::qsort(g_table.entries, static_cast<size_t>(g_table.sorted), sizeof(Entry), compareEntries); }

int search(int fd) {
  if (g_table.named < 1) return -1;
  if (g_table.entries[g_table.lastHit].fd == fd) return g_table.lastHit;
  int i = fsSortedSearch(fd, &g_table.entries[0].fd, 2, g_table.sorted);
  if (i >= g_table.sorted || g_table.entries[i].fd != fd) return -1;
  g_table.lastHit = i;
  return i;
}

char *copyName(const char *name) {
  uint32_t n = static_cast<uint32_t>(txtLength(name)) + 1;
  char *copy = static_cast<char *>(poolGetBlockQuiet(&g_table.namePool, n, kSrcUtdll, __LINE__));
  if (copy) txtCopyN(copy, name, n - 1);
  return copy;
}

void giveName(Entry &e, char *copy) {
  char *&slot = nameOf(e);
  if (slot) poolFreeBlock(&g_table.namePool, slot, kSrcUtdll, __LINE__);
  else ++g_table.named;
  slot = copy;
}

}  // namespace

int fsSortedSearch(int32_t key, const int32_t *keys, int stride, int count) {
  int lo = 0, hi = count;   // a count below 1 leaves lo at 0
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    int32_t k = keys[mid * stride];
    if (k == key) return mid;
    if (k < key) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

void fsNameAdd(int fd, const char *name) {
  prepare();
  char *copy = g_table.named >= kNameTableSize || !name ? nullptr : copyName(name);
  if (!copy) {
    // Not recorded: a name the number kept from an earlier file (a close
    // behind the layer's back) must not stand for this one.
    fsNameRemove(fd);
    return;
  }
  // The number's own entry first: reusing another free entry for it would
  // leave two entries with one number and the lookup could find the stale one.
  int i = search(fd);
  if (i < 0 && g_table.sorted >= kNameTableSize) {
    for (i = 0; i < kNameTableSize && nameOf(g_table.entries[i]); ++i) {}
    if (i >= kNameTableSize) {   // cannot happen while the counts agree
      poolFreeBlock(&g_table.namePool, copy, kSrcUtdll, __LINE__);
      return;
    }
    giveName(g_table.entries[i], copy);
    if (g_table.entries[i].fd != fd) {
      g_table.entries[i].fd = fd;
      resort();
    }
    return;
  }
  if (i < 0) {
    g_table.entries[g_table.sorted].fd = fd;
    giveName(g_table.entries[g_table.sorted], copy);
    ++g_table.sorted;
    resort();
    return;
  }
  giveName(g_table.entries[i], copy);
}

void fsNameRemove(int fd) {
  prepare();
  int i = search(fd);
  if (i >= 0 && nameOf(g_table.entries[i])) {
    poolFreeBlock(&g_table.namePool, nameOf(g_table.entries[i]), kSrcUtdll, __LINE__);
    nameOf(g_table.entries[i]) = nullptr;
    --g_table.named;   // only for an entry that held a name: a second close must not
                 // make the count drift below the names actually held
  }
  if (g_table.named <= g_table.sorted / 2) {
    for (int k = 0; k < g_table.sorted; ++k)
      if (!nameOf(g_table.entries[k])) g_table.entries[k].fd = 0;
    resort();
    g_table.sorted = g_table.named;
  }
}

const char *fsNameOf(int fd) {
  if (g_table.sorted == kUnprepared) return nullptr;
  int i = search(fd);
  return i < 0 ? nullptr : nameOf(g_table.entries[i]);
}

FsNameTableState fsNameTableState() { return {g_table.sorted, g_table.named, g_table.lastHit}; }

void fsResetForTests() {
  if (g_table.sorted != kUnprepared) {
    for (char *&n : g_table.names) {
      if (n) poolFreeBlock(&g_table.namePool, n, kSrcUtdll, __LINE__);
      n = nullptr;
    }
    poolRelease(&g_table.namePool, kSrcUtdll, __LINE__);
  }
  g_table = kNameTableAtLoad;
}

}  // namespace kvx
