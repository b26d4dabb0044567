// The open-file name table: the names files were opened under, kept by file
// number so that messages can show which file a number stands for, and the
// sorted-array search it shares with the routing. The table never holds more
// than 100 names and never reads past its entries.
#include <cstdlib>

#include "fs/file.h"
#include "fs/fs_state.h"
#include "mem/pool.h"
#include "txt/txt.h"

namespace kvx {

namespace {

using Entry = FsNameEntry;
constexpr int kUnprepared = kFsNamesUnprepared;

char *&nameOf(const Entry &e) { return g_fs.names.names[e.nameRef]; }

void prepare() {
  if (g_fs.names.sorted != kUnprepared) return;
  for (int i = 0; i < kNameTableSize; ++i) {
    g_fs.names.entries[i] = Entry{0, i};
    g_fs.names.names[i] = nullptr;
  }
  g_fs.names.sorted = 0;
  g_fs.names.named = 0;
  g_fs.names.lastHit = 0;
  poolInit(&g_fs.names.namePool);
}

// File number 0 sorts after everything, the rest ascending.
int compareEntries(const void *a, const void *b) {
  int32_t x = static_cast<const Entry *>(a)->fd, y = static_cast<const Entry *>(b)->fd;
  if (x == y) return 0;
  if (x == 0) return 1;
  if (y == 0) return -1;
  return x < y ? -1 : 1;
}

void resort() { std::qsort(g_fs.names.entries, static_cast<size_t>(g_fs.names.sorted), sizeof(Entry), compareEntries); }

int search(int fd) {
  if (g_fs.names.named < 1) return -1;
  if (g_fs.names.entries[g_fs.names.lastHit].fd == fd) return g_fs.names.lastHit;
  int i = fsSortedSearch(fd, &g_fs.names.entries[0].fd, 2, g_fs.names.sorted);
  if (i >= g_fs.names.sorted || g_fs.names.entries[i].fd != fd) return -1;
  g_fs.names.lastHit = i;
  return i;
}

char *copyName(const char *name) {
  uint32_t n = static_cast<uint32_t>(txtLength(name)) + 1;
  char *copy = static_cast<char *>(poolGetBlockQuiet(&g_fs.names.namePool, n, kSrcUtdll, __LINE__));
  if (copy) txtCopyN(copy, name, n - 1);
  return copy;
}

void giveName(Entry &e, char *copy) {
  char *&slot = nameOf(e);
  if (slot) poolFreeBlock(&g_fs.names.namePool, slot, kSrcUtdll, __LINE__);
  else ++g_fs.names.named;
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
  char *copy = g_fs.names.named >= kNameTableSize || !name ? nullptr : copyName(name);
  if (!copy) {
    // Not recorded: a name the number kept from an earlier file (a close
    // behind the layer's back) must not stand for this one.
    fsNameRemove(fd);
    return;
  }
  // The number's own entry first: reusing another free entry for it would
  // leave two entries with one number and the lookup could find the stale one.
  int i = search(fd);
  if (i < 0 && g_fs.names.sorted >= kNameTableSize) {
    for (i = 0; i < kNameTableSize && nameOf(g_fs.names.entries[i]); ++i) {}
    if (i >= kNameTableSize) {   // cannot happen while the counts agree
      poolFreeBlock(&g_fs.names.namePool, copy, kSrcUtdll, __LINE__);
      return;
    }
    giveName(g_fs.names.entries[i], copy);
    if (g_fs.names.entries[i].fd != fd) {
      g_fs.names.entries[i].fd = fd;
      resort();
    }
    return;
  }
  if (i < 0) {
    g_fs.names.entries[g_fs.names.sorted].fd = fd;
    giveName(g_fs.names.entries[g_fs.names.sorted], copy);
    ++g_fs.names.sorted;
    resort();
    return;
  }
  giveName(g_fs.names.entries[i], copy);
}

void fsNameRemove(int fd) {
  prepare();
  int i = search(fd);
  if (i >= 0 && nameOf(g_fs.names.entries[i])) {
    poolFreeBlock(&g_fs.names.namePool, nameOf(g_fs.names.entries[i]), kSrcUtdll, __LINE__);
    nameOf(g_fs.names.entries[i]) = nullptr;
    --g_fs.names.named;   // only for an entry that held a name: a second close must not
                 // make the count drift below the names actually held
  }
  if (g_fs.names.named <= g_fs.names.sorted / 2) {
    for (int k = 0; k < g_fs.names.sorted; ++k)
      if (!nameOf(g_fs.names.entries[k])) g_fs.names.entries[k].fd = 0;
    resort();
    g_fs.names.sorted = g_fs.names.named;
  }
}

const char *fsNameOf(int fd) {
  if (g_fs.names.sorted == kUnprepared) return nullptr;
  int i = search(fd);
  return i < 0 ? nullptr : nameOf(g_fs.names.entries[i]);
}

FsNameTableState fsNameTableState() { return {g_fs.names.sorted, g_fs.names.named, g_fs.names.lastHit}; }

void fsResetForTests() {
  if (g_fs.names.sorted != kUnprepared) {
    for (char *&n : g_fs.names.names) {
      if (n) poolFreeBlock(&g_fs.names.namePool, n, kSrcUtdll, __LINE__);
      n = nullptr;
    }
    poolRelease(&g_fs.names.namePool, kSrcUtdll, __LINE__);
  }
  g_fs.names = kFsNameTableAtLoad;
}

}  // namespace kvx
