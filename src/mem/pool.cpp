// Storage pools (placeholder: every request is a system allocation until the
// pool allocator lands).
#include "mem/pool.h"

#include <cstring>

#include "mem/memchk.h"
#include "sys/sys.h"

namespace kvx {

Pool g_globalPool;

void poolInit(Pool *pool) { std::memset(pool, 0, sizeof *pool); }
void *poolAlloc(Pool *, uint32_t size, const char *file, int line) { return sysAlloc(size ? size : 1, file, line); }
void *poolAllocQuiet(Pool *p, uint32_t size, const char *file, int line) { return poolAlloc(p, size, file, line); }
void *poolAllocZeroQuiet(Pool *p, uint32_t size, const char *file, int line) {
  void *r = poolAlloc(p, size, file, line);
  if (r) std::memset(r, 0, size);
  return r;
}
void *poolGetBlock(Pool *p, uint32_t size, const char *file, int line) { return poolAlloc(p, size < 8 ? 8 : size, file, line); }
void *poolGetBlockQuiet(Pool *p, uint32_t size, const char *file, int line) { return poolGetBlock(p, size, file, line); }
void *poolGetBlockZero(Pool *p, uint32_t size, const char *file, int line) { return poolAllocZeroQuiet(p, size < 8 ? 8 : size, file, line); }
void poolFreeBlock(Pool *, void *p, const char *file, int line) { sysFree(p, file, line); }
void poolRelease(Pool *pool, const char *, int) { poolInit(pool); }

void *sysAlloc(size_t size, const char *file, int line) {
  if (memchkActive()) return memchkAlloc(size, file, line);
  return osAlloc(size);
}

void sysFree(void *p, const char *file, int line) {
  if (!p) return;
  if (memchkActive()) return memchkFree(p, file, line);
  osFree(p);
}

}  // namespace kvx
