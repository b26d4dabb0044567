// The Linux socket and file calls under the event sinks and the key store.
// They make the system call and hand back errno; reconnecting, waiting for a
// full queue and counting lost events belong to the sinks.
#ifndef _WIN32
#include "os/os_posix_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "os/os.h"
#include "os/os_posix_sigpipe.h"
#include "os/os_posix_state.h"

namespace kvx {
namespace {

// Zero is the "ask again" value of posixProcessId, so a child's next call fetches its own id
// instead of the inherited one.
void forgetPidInChild() { g_osPosix.pid = 0; }

}  // namespace

int posixDatagramConnect(const char *path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  size_t n = std::strlen(path);
  // The terminating NUL must fit too: sun_path holds 108 bytes on Linux, so 107 characters pass
  // and 108 are refused.
  if (n >= sizeof addr.sun_path) {
    errno = ENOENT;
    return -1;
  }
  std::memcpy(addr.sun_path, path, n + 1);
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
    // close() may overwrite errno, so connect's reason is kept across it.
    int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

// A symbolic link at the path is never followed (ELOOP), and a file with a
// second name is never written (EMLINK): whoever may write the folder could
// otherwise aim the events, root's too, at any file.
int posixAppendOpen(const char *path, bool *fifo) {
  *fifo = false;
  int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW, 0644);
  if (fd < 0) return -1;
  struct stat st;
  int refused = ::fstat(fd, &st) != 0 ? errno : st.st_nlink == 0 ? ENOENT : st.st_nlink > 1 ? EMLINK : 0;
  if (refused) {
    ::close(fd);
    errno = refused;
    return -1;
  }
  *fifo = S_ISFIFO(st.st_mode);
  return fd;
}

bool posixFileId(int fd, OsFileId *id) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  *id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return true;
}

bool posixPathId(const char *path, OsFileId *id) {
  struct stat st;
  if (::stat(path, &st) != 0) return false;
  *id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return true;
}

void posixCloseFd(int fd) {
  if (fd >= 0) ::close(fd);
}

int posixSendNow(int fd, const void *p, size_t n) {
  ssize_t w;
  do { w = ::send(fd, p, n, MSG_DONTWAIT | MSG_NOSIGNAL); } while (w < 0 && errno == EINTR);
  return w >= 0 && static_cast<size_t>(w) == n ? 0 : w < 0 ? errno : EMSGSIZE;
}

// On a FIFO whose reader went away the write fails with EPIPE and never
// raises SIGPIPE, so the host's own handling of the signal stays as it was.
int posixWriteNow(int fd, const void *p, size_t n, bool fifo) {
  ssize_t w;
  do { w = fifo ? posixWriteNoSigpipe(fd, p, n) : ::write(fd, p, n); } while (w < 0 && errno == EINTR);
  if (w < 0) return errno == EDQUOT ? ENOSPC : errno;  // a quota is a full disk to the caller
  return static_cast<size_t>(w) == n ? 0 : ENOSPC;     // a regular file that filled up
}

int posixSendAsMemoryFile(int fd, const void *p, size_t n) {
  // Sealing has to be allowed at creation, or the F_ADD_SEALS below is refused.
  int mfd = ::memfd_create("kvxlog-event", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (mfd < 0) return errno;
  bool ok = true;
  for (size_t done = 0; ok && done < n;) {
    ssize_t w = ::write(mfd, static_cast<const char *>(p) + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    ok = w > 0;
    if (ok) done += static_cast<size_t>(w);
  }
  // The seals come after the last write because F_SEAL_WRITE would refuse it; F_SEAL_SEAL then
  // fixes the set, so the receiver can rely on contents that no longer change.
  ok = ok && ::fcntl(mfd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
  if (ok) {
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr msg{};
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr *c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &mfd, sizeof(int));
    ssize_t s;
    do { s = ::sendmsg(fd, &msg, MSG_NOSIGNAL); } while (s < 0 && errno == EINTR);
    ok = s >= 0;
  }
  // errno is read before close can change it. Closing our descriptor doesn't lose the file, since
  // the message in flight holds its own reference.
  int e = ok ? 0 : errno;
  ::close(mfd);
  return e;
}

bool posixWaitWritable(int fd, int ms) {
  pollfd pfd{fd, POLLOUT, 0};
  // poll also returns above 0 for an error or hang-up alone, so POLLOUT is checked separately.
  return ::poll(&pfd, 1, ms) > 0 && (pfd.revents & POLLOUT);
}

void posixHostName(char *out, size_t size) {
  if (::gethostname(out, size - 1) != 0) out[0] = 0;
  // A name cut to fit may come back without a NUL, so the last byte is set regardless; size must
  // be at least 1.
  out[size - 1] = 0;
}

void posixClockNow(int64_t *seconds, int32_t *micros) {
  timespec now{};
  std::timespec_get(&now, TIME_UTC);
  *seconds = static_cast<int64_t>(now.tv_sec);
  *micros = static_cast<int32_t>(now.tv_nsec / 1000);
}

int32_t posixUtcOffset(int64_t seconds) {
  time_t t = static_cast<time_t>(seconds);
  tm local{};
  return localtime_r(&t, &local) ? static_cast<int32_t>(local.tm_gmtoff) : 0;
}

int posixProcessId() {
  // A child inherits both the flag and the registered handler, so one registration also covers
  // later generations of forks.
  if (!g_osPosix.watchingFork) {
    g_osPosix.watchingFork = true;
    pthread_atfork(nullptr, nullptr, forgetPidInChild);
  }
  if (!g_osPosix.pid) g_osPosix.pid = static_cast<int>(::getpid());
  return g_osPosix.pid;
}

int posixStoreOpenRoot(const char *path) {
  char root[4096];
  int n = std::snprintf(root, sizeof root, "%s", path);
  if (n < 0 || static_cast<size_t>(n) >= sizeof root) {
    errno = ENAMETOOLONG;
    return -1;
  }
  int made = 0;  // the last refused mkdir: the reason when the root is missing after all
  for (char *p = root + 1;; ++p) {
    if (*p != '/' && *p) continue;
    char c = *p;
    *p = 0;
    if (::mkdir(root, 0755) != 0 && errno != EEXIST) made = errno;
    *p = c;
    if (!c) break;
  }
  int fd = ::open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT && made) errno = made;
  return fd;
}

int posixStoreOpenFolder(int dir, const char *name) {
  if (::mkdirat(dir, name, 0755) != 0 && errno != EEXIST) return -1;
  return ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int posixStoreOpenRead(int dir, const char *name) {
  return ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

int posixStoreCreateNew(int dir, const char *name, uint32_t mode) {
  return ::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
}

int posixStoreStat(int fd, OsStoreStat *out) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return -1;
  *out = {S_ISREG(st.st_mode), S_ISLNK(st.st_mode), static_cast<uint32_t>(st.st_nlink),
          static_cast<uint32_t>(st.st_mode & 0777), static_cast<int64_t>(st.st_size)};
  return 0;
}

bool posixStoreIsLink(int dir, const char *name) {
  struct stat st;
  return ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

int posixStoreRename(int dir, const char *from, const char *to) { return ::renameat(dir, from, dir, to); }
void posixStoreRemove(int dir, const char *name) { ::unlinkat(dir, name, 0); }
int posixStoreWritable(int dir, const char *name) { return ::faccessat(dir, name, W_OK, AT_EACCESS); }
int posixStoreRootWritable(const char *path) { return ::access(path, W_OK); }

int32_t posixStoreWrite(int fd, const void *p, uint32_t n) {
  ssize_t w;
  do { w = ::write(fd, p, n); } while (w < 0 && errno == EINTR);
  return w < 0 ? -1 : static_cast<int32_t>(w);
}

}  // namespace kvx
#endif
