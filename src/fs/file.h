// The file layer: open by name with the name check, close, positioned and
// sequential reads, the standard-output writer, name questions, and the
// open-file name table that %n shows, and the system-globals block these
// calls are handed. Runtime file numbers throughout; the platform is reached
// only through the os* wrappers, never directly.
#pragma once
#include <cstdint>

#include "os/os.h"

namespace kvx {

struct Pool;  // mem/pool.h

// The fixed record handed as a context argument to the file layer, the
// environment lookup, the file search and the writer callbacks.
struct SysGlobals {
  char *installDir;        // cached install directory; null until first needed
  char *searchDir2;        // second search directory (nothing sets it)
  char *searchDir3;        // third search directory (nothing sets it)
  Pool *globalPool;        // the global pool
  char *msgFilePath;       // where the catalog was first found
  uint32_t writeErrorSeen; // set once writeit has reported a write failure
};
extern SysGlobals *const g_sysGlobals;  // points at the block from load on


// Open flags (the runtime's low-level ones).
enum : int {
  kOpenRead = 0, kOpenWrite = 1, kOpenReadWrite = 2, kOpenAppend = 0x8, kOpenCreate = 0x100,
  kOpenTruncate = 0x200, kOpenText = 0x4000, kOpenBinary = 0x8000,
  kOpenRegular = 0x10000,  // reading a regular file only: a FIFO or device is refused at once, never waited on
};

// File status codes.
enum : int { kFileExists = 0, kFileNotFound = 293, kFileNameTooLong = 296, kFileIsDir = 463 };

constexpr int kNameTableSize = 100;   // names the open-file table holds at most

int fsOpen(const char *name, int flags);         // file number, or -1 with errno set
int fsClose(int fd);                             // 0, or -1 (errno 9 for a negative number)
const char *fsNameOf(int fd);                    // the name recorded for fd, or null
int32_t readfrmb(int fd, int64_t offset, void *buf, uint32_t count, int report);  // bytes, or -1
void readit(int fd, void *buf, uint32_t count);  // message 290 on a short read
int32_t writeit(const void *buf, uint32_t count);    // bytes written, 0 on failure
int fsStdoutWrite(const char *buf, uint32_t count);  // always 0
// The standard-output types a console line is written to (else the last-resort writer takes it).
inline bool fsStdoutTypeWritten(int type) { return type == kStdoutDisk || type == kStdoutChar || type == kStdoutPipe; }
int fsIsDirectory(const char *name);             // 1 or 0
int fsIsDirectoryWide(const wchar_t *name);      // 1 or 0
// 0 (st filled when given), 293 or 463. When the file exists but its status
// cannot be read, the code still stands and st is zero-filled.
int fsStatus(const char *name, OsStat *st = nullptr);
int fsModTime(const char *name, int32_t *mtime); // as fsStatus; *mtime set when 0
int fsSortedSearch(int32_t key, const int32_t *keys, int stride, int count);  // index or insertion point

// The open-file name table (used by open and close; tests look at it).
void fsNameAdd(int fd, const char *name);
void fsNameRemove(int fd);
struct FsNameTableState { int sorted, named, lastHit; };
FsNameTableState fsNameTableState();

void fsResetForTests();                          // tests only: the name table as at load

}  // namespace kvx
