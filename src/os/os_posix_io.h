// The Linux calls the event sinks and the registry store build on: datagram
// sockets, an append-only file that never blocks, a descriptor passed as a
// sealed memory file, and the errno to Windows status mapping. Each call is
// one system call or a few; what to send and when to retry is decided above.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kvx {

// A datagram socket connected to the named local socket: a descriptor, or -1
// with errno (ENOENT for a name too long for a socket address).
int posixDatagramConnect(const char *path);
// Opens path for appending, created 0644 when missing, never blocking and
// never the controlling terminal: a descriptor, or -1 with errno. *fifo tells
// that it is a FIFO (writes then guard SIGPIPE).
int posixAppendOpen(const char *path, bool *fifo);
void posixCloseFd(int fd);

// One attempt, no waiting, never SIGPIPE: 0 when all n bytes went, else an
// errno (a file that took part of it answers ENOSPC).
int posixSendNow(int fd, const void *p, size_t n);
int posixWriteNow(int fd, const void *p, size_t n, bool fifo);
// The bytes in a sealed memory file whose descriptor is passed alone on the
// socket (the journal's form of an entry too large for a datagram): 0 or an errno.
int posixSendAsMemoryFile(int fd, const void *p, size_t n);
// Waits up to ms milliseconds for room to write.
bool posixWaitWritable(int fd, int ms);

// Which file a descriptor or a path is (device and inode), so a file renamed
// or removed under an open descriptor can be told: false when it cannot be
// asked (a path that is gone).
struct PosixFileId {
  uint64_t dev, ino;
};
bool posixFileId(int fd, PosixFileId *id);
bool posixPathId(const char *path, PosixFileId *id);

bool posixPathExists(const char *path);
void posixHostName(char *out, size_t size);  // "" when the system has none
int posixProcessId();                        // asked once, and again in a child after fork

uint32_t posixErrorOf(int e);        // an errno as the Windows status code the store and the log answer
void posixSetLastError(uint32_t e);  // what lastError answers next on this thread

}  // namespace kvx
