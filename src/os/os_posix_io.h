// The Linux calls behind the table's links and key-store slots: datagram
// sockets, an append-only file that never blocks, a descriptor passed as a
// sealed memory file, a file's identity, and the key store's folder calls.
// Each is one system call or a few; what to send and when to retry is decided
// above the table. os_posix.cpp puts them in the table.
#pragma once
#include <cstddef>
#include <cstdint>

#include "os/os.h"

namespace kvx {

// the event sinks' links (see OsApi)
int posixDatagramConnect(const char *path);  // ENOENT for a name too long for a socket address
int posixAppendOpen(const char *path, bool *fifo);
void posixCloseFd(int fd);
int posixSendNow(int fd, const void *p, size_t n);
int posixWriteNow(int fd, const void *p, size_t n, bool fifo);
int posixSendAsMemoryFile(int fd, const void *p, size_t n);
bool posixWaitWritable(int fd, int ms);
bool posixFileId(int fd, OsFileId *id);
bool posixPathId(const char *path, OsFileId *id);
void posixHostName(char *out, size_t size);
void posixClockNow(int64_t *seconds, int32_t *micros);
int32_t posixUtcOffset(int64_t seconds);
int posixProcessId();  // asked once, and again in a child after fork

// fork hooks (see OsApi)
void posixAtFork(void (*prepare)(), void (*parent)(), void (*child)());

// the asynchronous writer process (see OsApi)
void *posixSharedCreate(size_t n, int *fd);
void *posixSharedAttach(int fd, size_t *n);
void posixSharedRelease(void *p, size_t n, int fd);
bool posixModuleDir(char *out, size_t size);
int posixSpawn(const char *path, const char *arg, const int *fds, int n);
int posixWaitProcess(int pid);
int posixWatchProcess(int pid);
bool posixProcessEnded(int watch);
void posixCatchFatal(void (*drain)());

// the key store's files (see OsApi)
int posixStoreOpenRoot(const char *path);
int posixStoreOpenFolder(int dir, const char *name);
int posixStoreOpenRead(int dir, const char *name);
int posixStoreCreateNew(int dir, const char *name, uint32_t mode);
int posixStoreStat(int fd, OsStoreStat *out);
bool posixStoreIsLink(int dir, const char *name);
int posixStoreRename(int dir, const char *from, const char *to);
void posixStoreRemove(int dir, const char *name);
int posixStoreWritable(int dir, const char *name);
int posixStoreRootWritable(const char *path);
int32_t posixStoreWrite(int fd, const void *p, uint32_t n);

void posixSetLastError(uint32_t e);  // what lastError answers next on this thread

}  // namespace kvx
