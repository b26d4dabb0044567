// The platform table on Linux: the POSIX answers to the questions the logic
// asks of Windows. Linux has neither registry nor event log: the registry
// store and the sinks of src/evt stand in, so those slots stay empty here and
// the links and key-store slots those build on are filled instead.
#ifndef _WIN32
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/os_posix_io.h"
#include "os/os_posix_stream.h"
#include "os/os_posix_state.h"
#include "os/os_posix_sigpipe.h"
#include "os/os.h"

// The build compiles in the folder it installs the catalog and the map to.
#ifndef KVX_DEFAULT_INSTALL_DIR
#define KVX_DEFAULT_INSTALL_DIR "/usr/local/share/kvxlog"
#endif

extern char **environ;

namespace kvx {

constinit OsPosixState g_osPosix{};

namespace {

// The command line, read once from /proc (the runtime's argc/argv).

void loadArgs() {
  if (g_osPosix.argc >= 0) return;
  g_osPosix.argc = 0;
  int fd = ::open("/proc/self/cmdline", O_RDONLY);
  if (fd < 0) return;
  ssize_t n = ::read(fd, g_osPosix.argText, sizeof g_osPosix.argText - 1);
  ::close(fd);
  if (n <= 0) return;
  g_osPosix.argText[n] = 0;
  for (ssize_t i = 0; i < n && g_osPosix.argc < 64; i += std::strlen(g_osPosix.argText + i) + 1)
    g_osPosix.argv[g_osPosix.argc++] = g_osPosix.argText + i;
}

int pArgCount() { loadArgs(); return g_osPosix.argc; }
const char *pArgValue(int i) { loadArgs(); return i >= 0 && i < g_osPosix.argc ? g_osPosix.argv[i] : nullptr; }
int pMajorVersion() { return 6; }
thread_local uint32_t t_lastError = 0;
uint32_t pLastError() { return t_lastError; }

uint32_t winErrorOf(int e) {
  switch (e) {
    case ENOENT: return kErrFileNotFound;
    case ENOTDIR: return kErrPathNotFound;
    case EMFILE: case ENFILE: return kErrTooManyOpen;
    case EEXIST: return kErrFileExists;
    default: return kErrAccessDenied;
  }
}

// GetFileType's answers: a file or a block device is a disk, a pipe or a
// socket a pipe, every other kernel object a character device; only a handle
// that is not open, or a directory, is of no type. So any handle a write
// succeeds on has a type the standard-output writer writes to.
int pStdoutType() {
  struct stat st;
  if (::fstat(1, &st) != 0 || S_ISDIR(st.st_mode)) return kStdoutUnknown;
  if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) return kStdoutDisk;
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return kStdoutPipe;
  return kStdoutChar;
}

// A reader that went away never ends the host: the write never raises
// SIGPIPE (os_posix_sigpipe.h), so EPIPE is an ordinary failed write.
int32_t pStdoutWrite(const void *buf, uint32_t n) {
  const char *p = static_cast<const char *>(buf);
  uint32_t done = 0;
  int err = 0;
  while (done < n) {
    long w = posixWriteNoSigpipe(1, p + done, n - done);
    if (w <= 0) {
      err = w < 0 ? errno : EIO;
      break;
    }
    done += static_cast<uint32_t>(w);
  }
  if (done < n) errno = err;
  return done || n == 0 ? static_cast<int32_t>(done) : -1;
}

// CreateFileW's answers: a directory is never opened as a file, and
// truncating needs write access.
OsHandle pCreateFile(const char *name, int access, int disposition, uint32_t *err) {
  int flags = access ? O_RDWR : O_RDONLY;
  switch (disposition) {
    case 1: flags |= O_CREAT | O_EXCL; break;
    case 2: flags |= O_CREAT | O_TRUNC; break;
    case 5: flags |= O_TRUNC; break;
    default: break;
  }
  if (disposition == 5 && !access) {
    *err = t_lastError = 87;   // ERROR_INVALID_PARAMETER
    return kOsBadHandle;
  }
  bool regularOnly = access == 2;
  if (regularOnly) flags = O_RDONLY | O_NONBLOCK;  // a FIFO opens at once, to be refused below
  int fd = ::open(name, flags | O_CLOEXEC, 0666);
  if (fd < 0) {
    *err = t_lastError = winErrorOf(errno);
    return kOsBadHandle;
  }
  struct stat st;
  bool isStat = ::fstat(fd, &st) == 0;
  if ((isStat && S_ISDIR(st.st_mode)) || (regularOnly && (!isStat || !S_ISREG(st.st_mode)))) {
    ::close(fd);
    *err = t_lastError = isStat && S_ISDIR(st.st_mode) ? kErrAccessDenied : kErrBadFileType;
    return kOsBadHandle;
  }
  // O_NONBLOCK stays: it changes nothing for a regular file, whose reads
  // wait for the disk regardless (two calls fewer an open).
  return fd;
}

int pHandleToFd(OsHandle h, int flags) {
  int fd = static_cast<int>(h);
  if (flags & 0x8) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_APPEND);
  return fd;
}

int pOpenNetwork(const char *, int) { errno = ENOENT; return -1; }
int pClose(int fd) { return ::close(fd); }
int64_t pSeek(int fd, int64_t off) { return ::lseek(fd, static_cast<off_t>(off), SEEK_SET); }
int32_t pRead(int fd, void *buf, uint32_t n) {
  ssize_t r;
  do { r = ::read(fd, buf, n); } while (r < 0 && errno == EINTR);
  return static_cast<int32_t>(r);
}
// One pread: the file position is shared with every process forked after the
// open, so it is never moved.
int32_t pReadAt(int fd, void *buf, uint32_t n, int64_t off) {
  if (off < 0) {
    errno = EINVAL;
    return -1;
  }
  ssize_t r;
  do { r = ::pread(fd, buf, n, static_cast<off_t>(off)); } while (r < 0 && errno == EINTR);
  return static_cast<int32_t>(r);
}

uint32_t pFileAttributes(const char *name) {
  struct stat st;
  if (!name || ::stat(name, &st) != 0) return 0xFFFFFFFFu;
  return S_ISDIR(st.st_mode) ? 0x10u : 0x80u;
}

int pStat(const char *name, OsStat *out) {
  struct stat st;
  if (!name || ::stat(name, &st) != 0) return -1;
  out->mtime = static_cast<int32_t>(st.st_mtime);
  out->size = static_cast<int64_t>(st.st_size);
  out->isDir = S_ISDIR(st.st_mode);
  return 0;
}

// A wide name as the UTF-8 bytes Linux names are made of.
uint32_t pFileAttributesWide(const wchar_t *name) {
  if (!name) return 0xFFFFFFFFu;
  char narrow[4 * 4096 + 1];
  size_t n = 0;
  for (; *name; ++name) {
    uint32_t c = static_cast<uint32_t>(*name);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || n + 4 >= sizeof narrow) return 0xFFFFFFFFu;
    if (c < 0x80) {
      narrow[n++] = static_cast<char>(c);
    } else if (c < 0x800) {
      narrow[n++] = static_cast<char>(0xC0 | (c >> 6));
      narrow[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      narrow[n++] = static_cast<char>(0xE0 | (c >> 12));
      narrow[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      narrow[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      narrow[n++] = static_cast<char>(0xF0 | (c >> 18));
      narrow[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      narrow[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      narrow[n++] = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  narrow[n] = 0;
  return pFileAttributes(narrow);
}

int pAccess(const char *name) { return name && ::access(name, F_OK) == 0 ? 0 : -1; }
int32_t pNow() { return static_cast<int32_t>(::time(nullptr)); }

const char *pCtime32(int32_t t) {
  static thread_local char buf[32];
  time_t tt = t;
  struct tm tmv;
  if (!::localtime_r(&tt, &tmv) || !::asctime_r(&tmv, buf)) return nullptr;
  return buf;
}

// The environment as Windows hands it over: one block of NAME=value entries.
// The library asks once per process; the previous copy goes when asked again.
char *pEnvBlock() {
  size_t total = 1;
  for (char **e = environ; e && *e; ++e) total += std::strlen(*e) + 1;
  char *block = static_cast<char *>(std::malloc(total));
  if (!block) return nullptr;
  char *p = block;
  for (char **e = environ; e && *e; ++e) {
    size_t n = std::strlen(*e) + 1;
    std::memcpy(p, *e, n);
    p += n;
  }
  *p = 0;
  std::free(g_osPosix.envCopy);
  g_osPosix.envCopy = block;
  return block;
}

void pOemToAnsi(char *) {}
void pUpperBuff(char *s, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i)
    if (s[i] >= 'a' && s[i] <= 'z') s[i] = static_cast<char>(s[i] - 'a' + 'A');
}
const char *pGetEnv(const char *name) { return std::getenv(name); }

// GetCurrentDirectoryA: the length, or the size needed when it does not fit.
uint32_t pCurrentDirectory(char *buf, uint32_t size) {
  if (size && ::getcwd(buf, size)) return static_cast<uint32_t>(std::strlen(buf));
  if (size && errno != ERANGE) return 0;
  char big[4096];
  if (!::getcwd(big, sizeof big)) return 0;
  return static_cast<uint32_t>(std::strlen(big)) + 1;
}

// _searchenv_s: an absolute name where it points, else the current directory
// first, then each PATH element.
void pSearchEnv(const char *name, const char *var, char *out, uint32_t size) {
  out[0] = 0;
  struct stat st;
  if (!name || !*name) return;
  if (name[0] == '/') {
    if (::stat(name, &st) == 0 && S_ISREG(st.st_mode) && std::strlen(name) < size)
      std::memcpy(out, name, std::strlen(name) + 1);
    return;
  }
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd) && ::stat(name, &st) == 0 && S_ISREG(st.st_mode)) {
    int n = std::snprintf(out, size, "%s/%s", cwd, name);
    if (n < 0 || static_cast<uint32_t>(n) >= size) out[0] = 0;
    return;
  }
  const char *list = std::getenv(var);
  while (list && *list) {
    const char *end = std::strchr(list, ':');
    size_t len = end ? static_cast<size_t>(end - list) : std::strlen(list);
    char path[4096];
    int n = std::snprintf(path, sizeof path, "%.*s/%s", static_cast<int>(len), list, name);
    if (len && n > 0 && static_cast<size_t>(n) < sizeof path && ::stat(path, &st) == 0 &&
        S_ISREG(st.st_mode) && static_cast<uint32_t>(n) < size) {
      std::memcpy(out, path, static_cast<size_t>(n) + 1);
      return;
    }
    list = end ? end + 1 : nullptr;
  }
}

FILE *pFopen(const char *name, const char *mode) { return std::fopen(name, mode); }
int pFputs(const char *s, FILE *f) { return std::fputs(s, f); }
int pFclose(FILE *f) { return std::fclose(f); }
int pFflush(FILE *f) { return std::fflush(f); }
// A log another user may have prepared in a shared folder is never followed
// or shared: a new file, or an existing plain file that has no other link.
FILE *pOpenLog(const char *name, int append) {
  int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW | (append ? O_APPEND : 0);
  int fd = ::open(name, flags | O_CREAT | O_EXCL, 0644);
  if (fd < 0 && errno == EEXIST) {
    fd = ::open(name, flags | O_NONBLOCK);   // a symbolic link fails here (ELOOP)
    struct stat st;
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1)) {
      ::close(fd);
      errno = EPERM;
      return nullptr;
    }
    if (fd >= 0 && ((!append && ::ftruncate(fd, 0) != 0) || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)) {
      int e = errno;
      ::close(fd);
      errno = e;
      return nullptr;
    }
  }
  if (fd < 0) return nullptr;
  FILE *f = ::fdopen(fd, append ? "a" : "w");
  if (!f) {
    int e = errno;
    ::close(fd);
    errno = e;
  }
  return f;
}

int32_t pStderrWrite(const void *buf, uint32_t n) {
  long w = posixWriteNoSigpipe(2, buf, n);
  return w < 0 ? -1 : static_cast<int32_t>(w);
}

int pTerminal(int stream) { return ::isatty(stream == 2 ? 2 : 1) ? kOsTermColour : kOsTermNone; }

void *pAlloc(size_t n) { return std::malloc(n); }
uint32_t pAnsiCodePage() { return 0; }   // the locale environment says it
uint32_t pUiLanguage(char *buf, uint32_t size) {
  if (size) buf[0] = 0;
  return 0;
}
void pFree(void *p) { std::free(p); }

// The command-line tool's streams.

// A closed stream gets /dev/null opened the wrong way round: reads from a
// write-only one and writes to a read-only one fail as on a closed one.
void pHoldClosedStdStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int n = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (n >= 0 && n != fd) {
      ::dup2(n, fd);
      ::close(n);
    }
  }
}
void pBinaryStdio() {}
int pSetEnv(const char *name, const char *value) { return ::setenv(name, value, 1); }
bool pExistsAsOther(const char *name) {
  struct stat st;
  return ::stat(name, &st) == 0 && !S_ISREG(st.st_mode);
}
int pOpenWrite(const char *name, int how) {
  if (how == kOsWriteInPlace) return ::open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
  return ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}
int32_t pWrite(int fd, const void *buf, uint32_t n) {
  for (;;) {
    ssize_t w = ::write(fd, buf, n);
    if (w >= 0 || errno != EINTR) return w < 0 ? -1 : static_cast<int32_t>(w);
  }
}
int pReplaceFile(const char *from, const char *to) { return std::rename(from, to); }

constinit const OsApi kPosix = {
    .alloc = pAlloc,
    .free = pFree,
    .getPid = posixProcessId,  // asked once per process: every event carries it
    .argCount = pArgCount,
    .argValue = pArgValue,
    .osMajorVersion = pMajorVersion,
    .lastError = pLastError,
    .atFork = posixAtFork,
    .sharedCreate = posixSharedCreate,
    .sharedAttach = posixSharedAttach,
    .sharedRelease = posixSharedRelease,
    .moduleDir = posixModuleDir,
    .spawn = posixSpawn,
    .waitProcess = posixWaitProcess,
    .watchProcess = posixWatchProcess,
    .processEnded = posixProcessEnded,
    .catchFatal = posixCatchFatal,
    .stdoutType = pStdoutType,
    .stdoutWrite = pStdoutWrite,
    .createFile = pCreateFile,
    .handleToFd = pHandleToFd,
    .openNetwork = pOpenNetwork,
    .close = pClose,
    .seek = pSeek,
    .read = pRead,
    .fileAttributes = pFileAttributes,
    .stat = pStat,
    .access = pAccess,
    .now = pNow,
    .ctime32 = pCtime32,
    .envBlock = pEnvBlock,
    .oemToAnsi = pOemToAnsi,
    .upperBuff = pUpperBuff,
    .getEnv = pGetEnv,
    .currentDirectory = pCurrentDirectory,
    .searchEnv = pSearchEnv,
    .regCreateKey = nullptr,  // the registry store of src/evt stands in
    .regSetValue = nullptr,
    .regCloseKey = nullptr,
    .eventRegister = nullptr,  // events go to the sinks of src/evt
    .eventReport = nullptr,
    .eventDeregister = nullptr,
    .fopen = pFopen,
    .fputs = pFputs,
    .fclose = pFclose,
    .fileAttributesWide = pFileAttributesWide,
    .fflush = pFflush,
    .pathSeparator = '/',
    .pathListSeparator = ':',
    .eventLayout = kOsLayoutPosix,
    .statMissingFinal = true,
    .openLog = pOpenLog,
    .defaultInstallDir = [] { return KVX_DEFAULT_INSTALL_DIR; },
    .ansiCodePage = pAnsiCodePage,
    .uiLanguage = pUiLanguage,
    .readAt = pReadAt,
    .stdoutWriteFirst = true,
    .stderrWrite = pStderrWrite,
    .terminal = pTerminal,

    .localDatagramConnect = posixDatagramConnect,
    .udpConnect = nullptr,  // syslog is the local socket here
    .socketSend = posixSendNow,
    .socketSendAsMemoryFile = posixSendAsMemoryFile,
    .waitWritable = posixWaitWritable,
    .socketClose = posixCloseFd,
    .appendOpen = posixAppendOpen,
    .appendWrite = posixWriteNow,
    .appendClose = posixCloseFd,
    .fileId = posixFileId,
    .pathId = posixPathId,
    .hostName = posixHostName,
    .clockNow = posixClockNow,
    .utcOffset = posixUtcOffset,
    .fifoAtomic = PIPE_BUF,
    .tcpConnect = posixTcpConnect,
    .streamSend = posixStreamSend,
    .streamReceive = posixStreamReceive,
    .waitReadable = posixWaitReadable,
    .threadStart = posixThreadStart,
    .threadJoin = posixThreadJoin,

    .storeOpenRoot = posixStoreOpenRoot,
    .storeOpenFolder = posixStoreOpenFolder,
    .storeOpenRead = posixStoreOpenRead,
    .storeCreateNew = posixStoreCreateNew,
    .storeStat = posixStoreStat,
    .storeIsLink = posixStoreIsLink,
    .storeRename = posixStoreRename,
    .storeRemove = posixStoreRemove,
    .storeWritable = posixStoreWritable,
    .storeRootWritable = posixStoreRootWritable,
    .storeWrite = posixStoreWrite,

    .holdClosedStdStreams = pHoldClosedStdStreams,
    .binaryStdio = pBinaryStdio,
    .setEnv = pSetEnv,
    .existsAsOther = pExistsAsOther,
    .openWrite = pOpenWrite,
    .write = pWrite,
    .replaceFile = pReplaceFile,
};

}  // namespace

void posixSetLastError(uint32_t e) { t_lastError = e; }
const OsApi &osPlatform() { return kPosix; }
const OsApi &osApi() { return g_osPosix.installed ? *g_osPosix.installed : kPosix; }
void osInstall(const OsApi *api) { g_osPosix.installed = api; }

}  // namespace kvx
#endif
