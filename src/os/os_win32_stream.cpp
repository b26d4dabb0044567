// TCP streams and sender threads on Windows. Winsock is started once on
// first use; a socket never blocks, and its errors come back as <cerrno>
// values so the remote sinks read one set of failures on both platforms.
#ifdef _WIN32
#include "os/os_win32_stream.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <process.h>

#include <cerrno>
#include <cstring>

#include "os/os.h"
#include "os/os_win32_io.h"

namespace kvx {
namespace {

// Opens TCP connections within a time limit, moves bytes over them without waiting, and starts and
// joins threads. A connect looks the name up and tries its addresses in turn until one answers;
// sends and receives then return at once, and a separate call waits for input. Winsock's error
// numbers are translated here before they are put in errno. A started thread has to be joined
// exactly once, because the join also closes its handle.
int errnoOf(int e) {
  switch (e) {
    case WSAEWOULDBLOCK: return EWOULDBLOCK;
    case WSAENOBUFS: return ENOBUFS;
    case WSAECONNREFUSED: return ECONNREFUSED;
    case WSAECONNRESET:
    case WSAECONNABORTED: return ECONNRESET;
    case WSAENOTCONN:
    case WSAESHUTDOWN: return ENOTCONN;
    case WSAETIMEDOUT: return ETIMEDOUT;
    case WSAEHOSTUNREACH:
    case WSAENETUNREACH:
    case WSAHOST_NOT_FOUND:
    case WSANO_DATA: return EHOSTUNREACH;
    default: return EIO;
  }
}

bool waitFor(SOCKET s, bool write, int ms) {
  fd_set set, failed;
  FD_ZERO(&set);
  FD_ZERO(&failed);
  FD_SET(s, &set);
  // Windows reports a failed connect in this set, not in the writable one; without it a refusal
  // would last the whole wait. A wait of 1500 ms becomes 1 s and 500000 microseconds.
  FD_SET(s, &failed);
  timeval wait{ms / 1000, (ms % 1000) * 1000};
  return select(0, write ? nullptr : &set, write ? &set : nullptr, &failed, &wait) > 0;
}

// One address tried: the connected socket, or INVALID_SOCKET with errno.
SOCKET connectTo(const addrinfo *a, int ms) {
  SOCKET s = socket(a->ai_family, SOCK_STREAM, IPPROTO_TCP);
  u_long nonBlocking = 1;
  if (s == INVALID_SOCKET || ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
    errno = errnoOf(WSAGetLastError());
    if (s != INVALID_SOCKET) closesocket(s);
    return INVALID_SOCKET;
  }
  int e = 0;
  if (connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0) {
    e = WSAGetLastError();
    // This means the connect is under way. Once the wait ends, SO_ERROR overwrites e with the
    // outcome, 0 when connected.
    if (e == WSAEWOULDBLOCK) {
      int len = sizeof e;
      if (!waitFor(s, true, ms)) e = WSAETIMEDOUT;
      else if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&e), &len) != 0) e = WSAGetLastError();
    }
  }
  if (e == 0) return s;
  closesocket(s);
  errno = errnoOf(e);
  return INVALID_SOCKET;
}

struct ThreadStart {
  void (*run)(void *);
  void *arg;
};

unsigned __stdcall threadEntry(void *p) {
  ThreadStart s = *static_cast<ThreadStart *>(p);
  // The thread owns the block and frees it before running, having copied it first.
  osFree(p);
  s.run(s.arg);
  return 0;
}

}  // namespace

int winTcpConnect(const char *hostPort, int ms) {
  addrinfo *found = nullptr;
  if (int e = winLookup(hostPort, SOCK_STREAM, &found)) {
    errno = e;
    return -1;
  }
  SOCKET s = INVALID_SOCKET;
  int e = EHOSTUNREACH;
  // The time counts for each address: two silent ones at 1000 ms take about 2 s. The last failure
  // is the one reported.
  for (const addrinfo *a = found; a && s == INVALID_SOCKET; a = a->ai_next)
    if ((s = connectTo(a, ms)) == INVALID_SOCKET) e = errno;
  freeaddrinfo(found);
  if (s == INVALID_SOCKET) {
    errno = e;
    return -1;
  }
  return static_cast<int>(s);  // a 32-bit process: the socket fits
}

int32_t winStreamSend(int fd, const void *p, uint32_t n) {
  int w = send(static_cast<SOCKET>(fd), static_cast<const char *>(p), static_cast<int>(n), 0);
  if (w == SOCKET_ERROR) errno = errnoOf(WSAGetLastError());
  return w == SOCKET_ERROR ? -1 : w;
}

int32_t winStreamReceive(int fd, void *p, uint32_t n) {
  // A result of 0 for a non-empty buffer means the peer has closed its side.
  int r = recv(static_cast<SOCKET>(fd), static_cast<char *>(p), static_cast<int>(n), 0);
  if (r == SOCKET_ERROR) errno = errnoOf(WSAGetLastError());
  return r == SOCKET_ERROR ? -1 : r;
}

bool winWaitReadable(int fd, int ms) { return waitFor(static_cast<SOCKET>(fd), false, ms); }

intptr_t winThreadStart(void (*run)(void *), void *arg) {
  // The record is on the heap because the starter may return before the thread reads it.
  auto *start = static_cast<ThreadStart *>(osAlloc(sizeof(ThreadStart)));
  if (!start) return 0;
  *start = {run, arg};
  uintptr_t h = _beginthreadex(nullptr, 0, threadEntry, start, 0, nullptr);
  // No thread will run to free it.
  if (!h) osFree(start);
  return static_cast<intptr_t>(h);
}

void winThreadJoin(intptr_t thread) {
  HANDLE h = reinterpret_cast<HANDLE>(thread);
  WaitForSingleObject(h, INFINITE);
  CloseHandle(h);
}

}  // namespace kvx
#endif
