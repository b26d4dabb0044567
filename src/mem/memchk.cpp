// The memory checker (placeholder until it lands).
#include "mem/memchk.h"

#include "sys/sys.h"

namespace kvx {
uint32_t g_memchkState = 0;
void *memchkAlloc(size_t size, const char *, int) { return osAlloc(size); }
void memchkFree(void *p, const char *, int) { osFree(p); }
void memchkResetForTests() { g_memchkState = 0; }
}  // namespace kvx
