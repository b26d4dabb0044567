// The SIGPIPE hold: one pthread_sigmask to block and one to restore for the
// outermost hold of a thread, and a sigtimedwait only after a write really
// got EPIPE.
#ifndef _WIN32
#include "os/os_posix_sigpipe.h"

#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <time.h>

namespace kvx {
namespace {

struct Hold {
  int depth;       // holds this thread is inside
  bool blocked;    // the outermost one blocked SIGPIPE, so it restores the mask
  bool epipe;      // a write under it got EPIPE
  sigset_t old;    // the mask before it
};
thread_local Hold t_hold;

sigset_t pipeSet() {
  sigset_t s;
  sigemptyset(&s);
  sigaddset(&s, SIGPIPE);
  return s;
}

}  // namespace

void posixHoldSigpipe() {
  if (t_hold.depth++ > 0) return;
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

}  // namespace kvx
#endif
