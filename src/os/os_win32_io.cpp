// The Windows links under the event sinks. A socket is Winsock's, started
// once on first use and never stopped (the process may log until it ends);
// it never blocks, and its errors come back as <cerrno> values so the sinks
// above speak one language. The event file is opened for appending only, so
// every write lands at its end, and shared for deletion, so a rotation may
// rename it while it is open.
#ifdef _WIN32
#include "os/os_win32_io.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kvx {
namespace {

constexpr int kWideMax = 32000;  // wide characters a converted name may take

int errnoOfSocket(int e) {
  switch (e) {
    case WSAEWOULDBLOCK: return EWOULDBLOCK;
    case WSAENOBUFS: return ENOBUFS;
    case WSAEMSGSIZE: return EMSGSIZE;
    case WSAECONNREFUSED:
    case WSAECONNRESET: return ECONNREFUSED;  // a datagram's port unreachable answer
    case WSAENOTCONN: return ENOTCONN;
    case WSAHOST_NOT_FOUND:
    case WSANO_DATA:
    case WSAEINVAL: return ENOENT;
    default: return EIO;
  }
}

int errnoOfFile(DWORD e) {
  switch (e) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return EACCES;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    default: return EIO;
  }
}

bool identity(HANDLE h, OsFileId *id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return false;
  *id = {info.dwVolumeSerialNumber, (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  return true;
}

HANDLE openWide(const char *path, DWORD access, DWORD disposition, DWORD flags) {
  static thread_local wchar_t wide[kWideMax];
  if (MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, path, -1, wide, kWideMax) <= 0) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileW(wide, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition, flags,
                     nullptr);
}

}  // namespace

bool winsockStarted() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

// "HOST:PORT": the port after the last colon; "[::1]:514" for an IPv6 address.
int winLookup(const char *hostPort, int socketType, addrinfo **found) {
  char host[256];
  const char *colon = std::strrchr(hostPort, ':');
  size_t n = colon ? static_cast<size_t>(colon - hostPort) : 0;
  if (n >= 2 && hostPort[0] == '[' && hostPort[n - 1] == ']') ++hostPort, n -= 2;
  if (!colon || !colon[1] || n == 0 || n >= sizeof host) return EINVAL;
  if (!winsockStarted()) return EIO;
  std::memcpy(host, hostPort, n);
  host[n] = 0;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = socketType;
  *found = nullptr;
  if (getaddrinfo(host, colon + 1, &hints, found) != 0 || !*found) return EHOSTUNREACH;
  return 0;
}

int winUdpConnect(const char *hostPort) {
  addrinfo *found = nullptr;
  if (winLookup(hostPort, SOCK_DGRAM, &found) != 0) {
    errno = ENOENT;
    return -1;
  }
  SOCKET s = socket(found->ai_family, SOCK_DGRAM, IPPROTO_UDP);
  int e = 0;
  u_long nonBlocking = 1;
  if (s == INVALID_SOCKET || connect(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) != 0 ||
      ioctlsocket(s, FIONBIO, &nonBlocking) != 0)
    e = errnoOfSocket(WSAGetLastError());
  freeaddrinfo(found);
  if (e) {
    if (s != INVALID_SOCKET) closesocket(s);
    errno = e;
    return -1;
  }
  return static_cast<int>(s);  // a 32-bit process: the socket fits
}

int winSocketSend(int fd, const void *p, size_t n) {
  int w = send(static_cast<SOCKET>(fd), static_cast<const char *>(p), static_cast<int>(n), 0);
  if (w == SOCKET_ERROR) return errnoOfSocket(WSAGetLastError());
  return static_cast<size_t>(w) == n ? 0 : EMSGSIZE;
}

bool winSocketWaitWritable(int fd, int ms) {
  fd_set out;
  FD_ZERO(&out);
  FD_SET(static_cast<SOCKET>(fd), &out);
  timeval wait{ms / 1000, (ms % 1000) * 1000};
  return select(0, nullptr, &out, nullptr, &wait) > 0;
}

void winSocketClose(int fd) {
  if (fd >= 0) closesocket(static_cast<SOCKET>(fd));
}

namespace {

// A symbolic link or junction at the path (a name surrogate) is opened as
// itself and refused (ELOOP), and a file with another name too (EMLINK), so
// the events never reach a file somebody aimed the path at. Another reparse
// point (a file a filter keeps) is opened again the ordinary way, and must be
// the same file.
HANDLE openAppendNoLink(const char *path) {
  constexpr DWORD kAccess = FILE_APPEND_DATA | SYNCHRONIZE;
  HANDLE h = openWide(path, kAccess, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
  if (h == INVALID_HANDLE_VALUE) {
    errno = errnoOfFile(GetLastError());
    return h;
  }
  FILE_ATTRIBUTE_TAG_INFO tag{};
  BY_HANDLE_FILE_INFORMATION info;
  int refused = 0;
  if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) ||
      !GetFileInformationByHandle(h, &info)) {
    refused = errnoOfFile(GetLastError());
  } else if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(tag.ReparseTag)) {
    refused = ELOOP;
  } else if (info.nNumberOfLinks > 1) {
    refused = EMLINK;
  } else if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    HANDLE plain = openWide(path, kAccess, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    OsFileId was{}, is{};
    bool same = plain != INVALID_HANDLE_VALUE && identity(h, &was) && identity(plain, &is) && was == is;
    CloseHandle(h);
    if (same) return plain;
    if (plain != INVALID_HANDLE_VALUE) CloseHandle(plain);
    errno = ELOOP;
    return INVALID_HANDLE_VALUE;
  }
  if (!refused) return h;
  CloseHandle(h);
  errno = refused;
  return INVALID_HANDLE_VALUE;
}

}  // namespace

int winAppendOpen(const char *path, bool *fifo) {
  *fifo = false;  // a named pipe is no event file here
  HANDLE h = openAppendNoLink(path);
  if (h == INVALID_HANDLE_VALUE) return -1;
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    errno = EMFILE;
  }
  return fd;
}

int winAppendWrite(int fd, const void *p, size_t n, bool) {
  DWORD written = 0;
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (!WriteFile(h, p, static_cast<DWORD>(n), &written, nullptr)) return errnoOfFile(GetLastError());
  return written == n ? 0 : ENOSPC;
}

void winAppendClose(int fd) {
  if (fd >= 0) _close(fd);
}

bool winFileId(int fd, OsFileId *id) { return identity(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), id); }

bool winPathId(const char *path, OsFileId *id) {
  HANDLE h = openWide(path, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool known = identity(h, id);
  CloseHandle(h);
  return known;
}

void winHostName(char *out, size_t size) {
  DWORD n = static_cast<DWORD>(size);
  if (!GetComputerNameExA(ComputerNameDnsHostname, out, &n)) out[0] = 0;
  out[size - 1] = 0;
}

void winClockNow(int64_t *seconds, int32_t *micros) {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  // 100-nanosecond steps since 1601 to microseconds since 1970.
  uint64_t t = ((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) / 10 - 11644473600000000ull;
  *seconds = static_cast<int64_t>(t / 1000000);
  *micros = static_cast<int32_t>(t % 1000000);
}

int32_t winUtcOffset(int64_t seconds) {
  __time64_t t = seconds;
  tm local{};
  if (_localtime64_s(&local, &t) != 0) return 0;
  return static_cast<int32_t>(_mkgmtime64(&local) - t);
}

}  // namespace kvx
#endif
