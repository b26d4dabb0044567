// The Windows calls behind the table's links: UDP through Winsock, the event
// file appended through a handle of its own, a file's identity by volume and
// index, the host name and the event clock. os_win32.cpp puts them in the
// table; socket errors are handed back as <cerrno> values.
#pragma once
#ifdef _WIN32
#include <cstddef>
#include <cstdint>

#include "os/os.h"

struct addrinfo;

namespace kvx {

// Winsock started once for the process; a HOST:PORT looked up for a socket
// type: 0, or EINVAL (no such form), EIO (no Winsock), EHOSTUNREACH.
bool winsockStarted();
int winLookup(const char *hostPort, int socketType, addrinfo **found);

int winUdpConnect(const char *hostPort);
int winSocketSend(int fd, const void *p, size_t n);
bool winSocketWaitWritable(int fd, int ms);
void winSocketClose(int fd);
int winAppendOpen(const char *path, bool *fifo);
int winAppendWrite(int fd, const void *p, size_t n, bool fifo);
void winAppendClose(int fd);
bool winFileId(int fd, OsFileId *id);
bool winPathId(const char *path, OsFileId *id);
void winHostName(char *out, size_t size);
void winClockNow(int64_t *seconds, int32_t *micros);
int32_t winUtcOffset(int64_t seconds);

}  // namespace kvx
#endif
