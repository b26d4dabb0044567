// The process lock on Linux: one adaptive pthread mutex (it spins briefly
// before sleeping: exports hold it for a few microseconds) made re-entrant by
// a per-thread depth. Around fork() the forking thread takes it, so the child
// never inherits a half-done export, and the child starts with a fresh lock.
#ifndef _WIN32
#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "os/os.h"
#include "os/os_posix_state.h"
#include "os/os_posix_sigpipe.h"

namespace kvx {
namespace {

KVX_THREAD_WORD unsigned t_depth = 0;   // how often this thread holds the lock

void beforeFork() { osLockProcess(); }
void afterForkParent() { osUnlockProcess(); }
void afterForkChild() {
  // The child's only thread is the one that forked: a fresh lock, held as
  // deep as that thread held it before fork() took it once more.
  pthread_mutex_t fresh = PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP;
  g_osPosix.lock = fresh;
  ++g_osPosix.forks;
  if (--t_depth > 0) pthread_mutex_lock(&g_osPosix.lock);
}

[[maybe_unused]] const int kForkHandlers = pthread_atfork(beforeFork, afterForkParent, afterForkChild);

}  // namespace

void osLockProcess() {
  if (t_depth++ == 0) pthread_mutex_lock(&g_osPosix.lock);
}

void osUnlockProcess() {
  if (--t_depth == 0) pthread_mutex_unlock(&g_osPosix.lock);
}

unsigned osForkCount() { return g_osPosix.forks; }

// A private futex: the word is the library's own, in this process.
void osSleepWhileWord(const std::atomic<uint32_t> *word, uint32_t seen) {
  if (word->load() != seen) return;
  ::syscall(SYS_futex, reinterpret_cast<const uint32_t *>(word), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
}

void osWakeWord(const std::atomic<uint32_t> *word) {
  ::syscall(SYS_futex, reinterpret_cast<const uint32_t *>(word), FUTEX_WAKE_PRIVATE, 0x7fffffff, nullptr, nullptr, 0);
}

void osLockProcessForOutput() {
  posixHoldSigpipe();
  osLockProcess();
}

void osUnlockProcessForOutput() {
  osUnlockProcess();
  posixReleaseSigpipe();
}

}  // namespace kvx
#endif
