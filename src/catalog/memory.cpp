// The catalog held in memory: a catalog file of bounded size is read whole
// when it opens, so a record is then a copy from memory, never a system call.
// The copy is the file as it was at the open; a larger file, or one whose
// copy cannot be had, is read a record at a time as before.
#include <cstring>

#include "catalog/catalog.h"
#include "diag/msgids.h"
#include "os/os.h"

namespace kvx {

namespace {
constexpr uint32_t kFirstRead = 256 * 1024;  // most catalogs fit the first read
}  // namespace

void catMemoryRead(int fd, CatMemory *m) {
  catMemoryFree(m);
  if (fd < 0) return;
  uint32_t room = kFirstRead;
  char *bytes = nullptr;
  uint32_t size = 0;
  for (;;) {
    auto *grown = static_cast<char *>(sysAlloc(room, kSrcDrmsg, __LINE__));
    if (!grown) break;
    if (bytes) {
      std::memcpy(grown, bytes, size);
      sysFree(bytes, kSrcDrmsg, __LINE__);
    }
    bytes = grown;
    int32_t n = osReadAt(fd, bytes + size, room - size, size);
    if (n < 0) break;
    size += static_cast<uint32_t>(n);
    if (size < room) {  // the end of the file
      m->bytes = bytes;
      m->size = size;
      return;
    }
    if (room >= kCatMemoryMax) break;  // too large to hold: read by record
    room = room * 2 < kCatMemoryMax ? room * 2 : kCatMemoryMax;
  }
  if (bytes) sysFree(bytes, kSrcDrmsg, __LINE__);
}

void catMemoryFree(CatMemory *m) {
  if (m->bytes) sysFree(m->bytes, kSrcDrmsg, __LINE__);
  *m = {};
}

int32_t catMemoryRecord(const CatMemory &m, int64_t offset, char *buf, uint32_t n) {
  if (offset < 0 || static_cast<uint64_t>(offset) >= m.size) return 0;
  uint32_t left = m.size - static_cast<uint32_t>(offset);
  uint32_t got = left < n ? left : n;
  std::memcpy(buf, m.bytes + offset, got);
  return static_cast<int32_t>(got);
}

}  // namespace kvx
