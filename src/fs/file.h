// The file layer: open by name with the name check, close, positioned and
// sequential reads, the standard-output writer, name questions, and the
// open-file name table that %n shows. Runtime file numbers throughout.
#pragma once
#include <cstdint>

namespace kvx {

// Open flags (the runtime's low-level ones).
enum : int {
  kOpenRead = 0, kOpenWrite = 1, kOpenReadWrite = 2, kOpenAppend = 0x8, kOpenCreate = 0x100,
  kOpenTruncate = 0x200, kOpenText = 0x4000, kOpenBinary = 0x8000,
};

// File status codes.
enum : int { kFileExists = 0, kFileNotFound = 293, kFileNameTooLong = 296, kFileIsDir = 463 };

int fsOpen(const char *name, int flags);         // file number, or -1 with errno set
int fsClose(int fd);
const char *fsNameOf(int fd);                    // the name recorded for fd, or null
int32_t readfrmb(int fd, int64_t offset, void *buf, uint32_t count, int report);
void readit(int fd, void *buf, uint32_t count);  // message 290 on a short read
int32_t writeit(const void *buf, uint32_t count);
int fsStdoutWrite(const char *buf, uint32_t count);  // always 0
int fsIsDirectory(const char *name);
int fsStatus(const char *name);                  // 0, 293 or 463
int fsModTime(const char *name, int32_t *mtime); // as fsStatus; mtime when 0
int fsSortedSearch(int32_t key, const int32_t *keys, int stride, int count);
const char *fsTimeText(int32_t t);               // 24 characters, no newline

void fsResetForTests();                          // tests only: the name table as at load

}  // namespace kvx
