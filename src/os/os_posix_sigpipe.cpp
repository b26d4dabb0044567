// Writes that never raise SIGPIPE. Kernels that know the no-signal write
// flag take one pwritev2; on others (or a file that refuses the flag) the
// write runs under a hold: one pthread_sigmask to block and one to restore for
// the outermost hold of a thread, and a sigtimedwait only after a write
// really got EPIPE.
#ifndef _WIN32
#include "os/os_posix_sigpipe.h"

#include "os/os.h"
#include "os/os_posix_state.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

namespace kvx {
namespace {

struct Hold {
  int depth;       // holds this thread is inside
  bool blocked;    // the outermost one blocked SIGPIPE, so it restores the mask
  bool epipe;      // a write under it got EPIPE
  sigset_t old;    // the mask before it
};
KVX_THREAD_WORD Hold t_hold;

// The kernel's no-signal write flag (RWF_NOSIGNAL; older headers lack it).
constexpr int kRwfNoSignal = 0x100;

sigset_t pipeSet() {
  sigset_t s;
  sigemptyset(&s);
  sigaddset(&s, SIGPIPE);
  return s;
}

}  // namespace

void posixHoldSigpipe() {
  if (t_hold.depth++ > 0) return;
  t_hold.blocked = false;
  if (g_osPosix.noSignalFlag.load(std::memory_order_relaxed) == kOsNoSignalTaken) return;   // writes need no hold
  sigset_t set = pipeSet();
  t_hold.blocked = ::pthread_sigmask(SIG_BLOCK, &set, &t_hold.old) == 0 && !sigismember(&t_hold.old, SIGPIPE);
  t_hold.epipe = false;
}

void posixReleaseSigpipe() {
  if (--t_hold.depth > 0 || !t_hold.blocked) return;
  int saved = errno;
  if (t_hold.epipe) {
    sigset_t set = pipeSet();
    const struct timespec now = {0, 0};
    while (::sigtimedwait(&set, nullptr, &now) < 0 && errno == EINTR) {}
  }
  ::pthread_sigmask(SIG_SETMASK, &t_hold.old, nullptr);
  t_hold.blocked = false;
  errno = saved;
}

void posixSawEpipe() { t_hold.epipe = true; }

void posixRefuseNoSignalFlagForTests() { g_osPosix.noSignalFlag.store(kOsNoSignalRefused); }

long posixWriteNoSigpipe(int fd, const void *buf, unsigned long n) {
  if (g_osPosix.noSignalFlag.load(std::memory_order_relaxed) != kOsNoSignalRefused) {
    struct iovec v = {const_cast<void *>(buf), n};
    ssize_t w;
    do { w = ::pwritev2(fd, &v, 1, -1, kRwfNoSignal); } while (w < 0 && errno == EINTR);
    if (w >= 0 || errno != EOPNOTSUPP) {
      g_osPosix.noSignalFlag.store(kOsNoSignalTaken, std::memory_order_relaxed);
      return w;
    }
    // Refused: by the kernel when nothing took the flag yet, else by this file alone.
    int expected = kOsNoSignalUnknown;
    g_osPosix.noSignalFlag.compare_exchange_strong(expected, kOsNoSignalRefused, std::memory_order_relaxed);
  }
  SigpipeHold hold;
  ssize_t w;
  do { w = ::write(fd, buf, n); } while (w < 0 && errno == EINTR);
  if (w < 0 && errno == EPIPE) posixSawEpipe();
  return w;
}

}  // namespace kvx
#endif
