// The catalog held in memory: a catalog file is read in blocks of 64 KB, each
// the first time a record in it is wanted, so a record is then a copy from
// memory, never a system call, and an open reads no more than it uses. The
// first 4 MB are kept so; records past them, and those of a block that could
// not be had, are read from the file one at a time as before, and so are
// the records of a text the cache never keeps (catalog.cpp, fromFile).
#include <cstring>

#include "catalog/catalog_state.h"
#include "diag/msgids.h"
#include "os/os.h"

namespace kvx {

void catMemoryRead(int fd, CatMemory *m) {
  catMemoryFree(m);
  m->fd = fd;
}

void catMemoryFree(CatMemory *m) {
  for (CatBlock &b : m->blocks)
    if (b.bytes) sysFree(b.bytes, kSrcDrmsg, __LINE__);
  *m = {};
}

namespace {

// Block i, read now if it is not held yet; null when it cannot be had.
const CatBlock *block(CatMemory *m, uint32_t i) {
  CatBlock &b = m->blocks[i];
  if (b.bytes) return &b;
  auto *bytes = static_cast<char *>(sysAlloc(kCatBlock, kSrcDrmsg, __LINE__));
  if (!bytes) return nullptr;
  int32_t n = osReadAt(m->fd, bytes, kCatBlock, static_cast<int64_t>(i) * kCatBlock);
  if (n < 0) {
    sysFree(bytes, kSrcDrmsg, __LINE__);
    return nullptr;
  }
  b.bytes = bytes;
  b.size = static_cast<uint32_t>(n);
  return &b;
}

}  // namespace

int32_t catMemoryRecord(CatMemory *m, int64_t offset, char *buf, uint32_t n) {
  if (m->fd < 0 || offset < 0 || offset + n > static_cast<int64_t>(kCatMemoryMax)) return -2;
  uint32_t at = static_cast<uint32_t>(offset);
  uint32_t got = 0;
  while (got < n) {
    const CatBlock *b = block(m, at / kCatBlock);
    if (!b) return -2;  // the file is read directly instead
    uint32_t in = at % kCatBlock;
    if (in >= b->size) break;  // the end of the file as it was read
    uint32_t take = b->size - in < n - got ? b->size - in : n - got;
    std::memcpy(buf + got, b->bytes + in, take);
    got += take;
    at += take;
    if (b->size < kCatBlock) break;  // a short block is the end of the file
  }
  return static_cast<int32_t>(got);
}

}  // namespace kvx
