// The system allocation wrappers: the runtime's malloc and free through the
// platform table while the memory checker is off, the checker while it is on.
// They must never call anything else, so that the checker sees every request.
#include "mem/memchk.h"
#include "mem/pool.h"
#include "os/os.h"

namespace kvx {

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
