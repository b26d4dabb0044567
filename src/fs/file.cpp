// The file layer: opens by name through the platform's wide-character calls,
// closes, reads, writes standard output and answers name questions. Windows
// error codes become errno values here, once for every platform; nothing is
// reported except a short read by readit.
#include "fs/file.h"

#include <cerrno>

#include "cc/cc.h"
#include "fs/console.h"
#include "diag/diag.h"
#include "diag/msgids.h"
#include "txt/txt.h"

namespace kvx {

namespace {

// A name with one of these single-byte characters is never handed to the system.
bool nameIsValid(const char *name) {
  bool multi = ccProcessIsMultiByte();
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p;) {
    int trail = multi ? ccTrailBytes(*p) : 0;
    if (trail > 0) {
      ++p;
      for (int k = 0; k < trail && *p; ++k) ++p;   // the NUL ends the scan even mid-character
      continue;
    }
    switch (*p) {
      case '?': case '*': case '>': case '<': case '|': case '\t': case '\n': return false;
      default: break;
    }
    ++p;
  }
  return true;
}

int errnoOf(uint32_t winError) {
  switch (winError) {
    case kErrFileNotFound: case kErrPathNotFound: return 2;   // ENOENT
    case kErrTooManyOpen: return 24;                          // EMFILE
    case kErrFileExists: return 17;                           // EEXIST
    case kErrBadFileType: return 19;                          // ENODEV: not a file to read
    default: return 13;                                       // EACCES
  }
}

int dispositionOf(int flags) {
  bool create = flags & kOpenCreate, truncate = flags & kOpenTruncate;
  if (create && truncate) return 2;   // create always
  if (create) return 1;               // create new
  if (truncate) return 5;             // truncate existing
  return 3;                           // open existing
}

}  // namespace

int fsOpen(const char *name, int flags) {
  if (!name || !nameIsValid(name)) return -1;
  int access = (flags & 3) == 1 || (flags & 3) == 2 ? 1 : (flags & kOpenRegular) ? 2 : 0;
  uint32_t err = 0;
  int fd;
  OsHandle h = osCreateFile(name, access, dispositionOf(flags), &err);
  if (h != kOsBadHandle) {
    fd = osHandleToFd(h, flags & (kOpenText | kOpenAppend));
  } else if (name[0] == '\\' && name[1] == '\\') {
    fd = osOpenNetwork(name, flags);   // sets errno itself
  } else {
    errno = errnoOf(err);
    return -1;
  }
  if (fd >= 1) fsNameAdd(fd, name);
  return fd;
}

int fsClose(int fd) {
  if (fd < 0) {
    errno = 9;   // EBADF
    return -1;
  }
  int r = osClose(fd);
  if (fd >= 1) fsNameRemove(fd);
  return r;
}

// One positioned read: a negative offset fails as the move to it would.
int32_t readfrmb(int fd, int64_t offset, void *buf, uint32_t count, int) {
  return osReadAt(fd, buf, count, offset);
}

void readit(int fd, void *buf, uint32_t count) {
  int32_t n = osRead(fd, buf, count);
  if (n < 0 || static_cast<uint32_t>(n) < count) diagNumber(kMsgShortRead, errno, "readit", n, fd, 0);
}

int32_t writeit(const void *buf, uint32_t count) {
  int32_t n = fsConsoleWrite(buf, count);
  return n < 0 ? 0 : n;
}

// Where a write can only succeed on a type that is written to, the line is
// written first and the type asked only when the write fails: one system call
// a line, and the same choice for every type, however the host re-points
// standard output between messages.
int fsStdoutWrite(const char *buf, uint32_t count) {
  if (osStdoutWriteFirst()) {
    if (fsConsoleWrite(buf, count) > 0) return 0;
    if (!fsStdoutTypeWritten(fsConsoleType())) stubLastResortWriter(buf, static_cast<int>(count));
    return 0;
  }
  if (fsStdoutTypeWritten(fsConsoleType())) writeit(buf, count);
  else stubLastResortWriter(buf, static_cast<int>(count));
  return 0;
}

int fsIsDirectory(const char *name) {
  if (!name) return 0;
  uint32_t a = osFileAttributes(name);
  return a != 0xFFFFFFFFu && (a & 0x10) ? 1 : 0;
}

int fsIsDirectoryWide(const wchar_t *name) {
  if (!name) return 0;
  uint32_t a = osFileAttributesWide(name);
  return a != 0xFFFFFFFFu && (a & 0x10) ? 1 : 0;
}

int fsStatus(const char *name, OsStat *st) {
  OsStat local;
  if (!st) st = &local;
  *st = OsStat{};
  if (!name) return kFileNotFound;
  if ((name[0] && name[1] == ':' && !name[2]) || (name[0] == '.' && !name[1])) return kFileIsDir;
  errno = 0;
  if (osStat(name, st) == 0) return st->isDir ? kFileIsDir : kFileExists;
  // The status cannot be read: the existence test decides, and the record
  // stays zero-filled (a modification time of 0). Where the failure already
  // says there is no such name, the test would only say it again.
  *st = OsStat{};
  if (errno == ENOENT && osStatMissingFinal()) return kFileNotFound;
  if (osAccess(name) != 0) return kFileNotFound;
  return fsIsDirectory(name) ? kFileIsDir : kFileExists;
}

int fsModTime(const char *name, int32_t *mtime) {
  OsStat st;
  int code = fsStatus(name, &st);
  if (code == kFileExists && mtime) *mtime = st.mtime;
  return code;
}


}  // namespace kvx
