// The file layer (placeholder until it lands).
#include "fs/file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "sys/sys.h"

namespace kvx {
int fsOpen(const char *name, int) {
  uint32_t err = 0;
  SysHandle h = osCreateFile(name, 0, 3, &err);
  if (h == kSysBadHandle) { errno = 2; return -1; }
  return osHandleToFd(h, 0);
}
int fsClose(int fd) { if (fd < 0) { errno = 9; return -1; } return osClose(fd); }
const char *fsNameOf(int) { return nullptr; }
int32_t readfrmb(int fd, int64_t offset, void *buf, uint32_t count, int) {
  if (osSeek(fd, offset) < 0) return -1;
  return osRead(fd, buf, count);
}
void readit(int fd, void *buf, uint32_t count) { osRead(fd, buf, count); }
int32_t writeit(const void *buf, uint32_t count) { int32_t n = osStdoutWrite(buf, count); return n < 0 ? 0 : n; }
int fsStdoutWrite(const char *buf, uint32_t count) { writeit(buf, count); return 0; }
int fsIsDirectory(const char *name) { uint32_t a = osFileAttributes(name); return a != 0xFFFFFFFFu && (a & 0x10); }
int fsStatus(const char *name) { SysStat st; if (osStat(name, &st) != 0) return 293; return st.isDir ? 463 : 0; }
int fsModTime(const char *name, int32_t *mtime) {
  SysStat st; if (osStat(name, &st) != 0) return 293; if (st.isDir) return 463; *mtime = st.mtime; return 0;
}
int fsSortedSearch(int32_t key, const int32_t *keys, int stride, int count) {
  int lo = 0, hi = count;
  while (lo < hi) { int mid = (lo + hi) / 2; if (keys[mid * stride] < key) lo = mid + 1; else hi = mid; }
  return lo;
}
const char *fsTimeText(int32_t t) {
  static char buf[32];
  const char *s = osCtime32(t);
  std::snprintf(buf, sizeof buf, "%.24s", s ? s : "");
  return buf;
}
void fsResetForTests() {}
}  // namespace kvx
