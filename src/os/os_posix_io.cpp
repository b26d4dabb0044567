// The Linux socket and file calls under the event sinks. They make the system
// call and hand back errno; reconnecting, waiting for a full queue and
// counting lost events belong to the sinks.
#ifndef _WIN32
#include "os/os_posix_io.h"

#include <cerrno>
#include <cstring>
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

// Wraps Linux calls so that a descriptor opened by posixDatagramConnect or posixAppendOpen can be
// written without waiting and then given back to posixCloseFd. posixSendNow and posixWriteNow
// count a partial transfer as a failure, so 0 means the whole event went. posixErrorOf turns an
// errno into the Windows status the callers report. The one piece of state used here is the
// process id cached in g_osPosix, which a fork handler clears.
constexpr uint32_t kErrInvalidParameter = 87;
constexpr uint32_t kErrBrokenPipe = 109;
constexpr uint32_t kErrPipeNotConnected = 233;
constexpr uint32_t kErrServerUnavailable = 1722;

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

int posixAppendOpen(const char *path, bool *fifo) {
  // With O_NONBLOCK, a FIFO that nobody reads fails at once with ENXIO instead of waiting for a
  // reader; posixErrorOf maps that to kErrPipeNotConnected.
  int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
  struct stat st;
  *fifo = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
  return fd;
}

bool posixFileId(int fd, PosixFileId *id) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  *id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return true;
}

bool posixPathId(const char *path, PosixFileId *id) {
  struct stat st;
  // stat follows symbolic links, as the open in posixAppendOpen does, so both ids name the target
  // file and can be compared.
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
  if (w < 0) return errno;
  return static_cast<size_t>(w) == n ? 0 : ENOSPC;  // a regular file that filled up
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

bool posixPathExists(const char *path) { return ::access(path, F_OK) == 0; }

void posixHostName(char *out, size_t size) {
  if (::gethostname(out, size - 1) != 0) out[0] = 0;
  // A name cut to fit may come back without a NUL, so the last byte is set regardless; size must
  // be at least 1.
  out[size - 1] = 0;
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

uint32_t posixErrorOf(int e) {
  switch (e) {
    case ENOENT: return kErrFileNotFound;
    case ENOTDIR: return kErrPathNotFound;
    case EMFILE:
    case ENFILE: return kErrTooManyOpen;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    // A full socket queue or pipe (EAGAIN) is reported like a full disk.
    case EAGAIN:
    case ENOBUFS: return kErrLogFull;
    case ECONNREFUSED: return kErrServerUnavailable;
    case EPIPE: return kErrBrokenPipe;
    case ENXIO: return kErrPipeNotConnected;
    case EINVAL: return kErrInvalidParameter;
    default: return kErrAccessDenied;
  }
}

}  // namespace kvx
#endif
