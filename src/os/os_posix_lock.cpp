// The process lock on Linux: one word holding its owner's id, taken by a
// compare-and-swap (a brief spin, then a futex wait), and re-entrant by the
// owner's depth. The owner is set in the same step that takes the word, so a
// signal handler that calls an export on a thread inside one always sees its
// own thread as the owner and re-enters instead of waiting for itself.
// Around fork() the forking thread holds it; the child inherits it held.
#ifndef _WIN32
#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "os/os.h"
#include "os/os_posix_sigpipe.h"
#include "os/os_posix_state.h"

namespace kvx {
namespace {

KVX_THREAD_WORD uint32_t t_id = 0;     // this thread's id for the lock, given on first use
KVX_THREAD_WORD unsigned t_depth = 0;  // how often this thread holds (or is taking) the lock

constexpr int kSpins = 200;

uint32_t selfId() {
  if (t_id == 0) {
    uint32_t id;
    do { id = g_osPosix.lockLastId.fetch_add(1, std::memory_order_relaxed) + 1; } while (id == 0);
    t_id = id;
  }
  return t_id;
}

void futexWait(uint32_t seen) {
  ::syscall(SYS_futex, reinterpret_cast<uint32_t *>(&g_osPosix.lockOwner), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr,
            0);
}

void futexWake() {
  ::syscall(SYS_futex, reinterpret_cast<uint32_t *>(&g_osPosix.lockOwner), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

// Takes the word, or finds it already this thread's: a handler that ran
// while this thread was taking it may have taken it on its behalf.
void acquire(uint32_t self) {
  for (int i = 0; i < kSpins; ++i) {
    uint32_t seen = 0;
    if (g_osPosix.lockOwner.compare_exchange_weak(seen, self, std::memory_order_acquire) || seen == self) return;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  g_osPosix.lockWaiters.fetch_add(1);
  for (;;) {
    uint32_t seen = 0;
    if (g_osPosix.lockOwner.compare_exchange_strong(seen, self, std::memory_order_acquire) || seen == self) break;
    futexWait(seen);
  }
  g_osPosix.lockWaiters.fetch_sub(1);
}

void beforeFork() { osLockProcess(); }
void afterForkParent() { osUnlockProcess(); }
void afterForkChild() {
  // The child's only thread is the one that forked and holds the word; the
  // parent's sleepers are not in it.
  g_osPosix.lockWaiters.store(0);
  ++g_osPosix.forks;
  osUnlockProcess();
}

[[maybe_unused]] const int kForkHandlers = pthread_atfork(beforeFork, afterForkParent, afterForkChild);

}  // namespace

// The depth is counted before the word is taken and released only when it
// falls to 0, so a handler landing anywhere in here either re-enters (the
// word is this thread's) or takes the word for the interrupted call, which
// then finds it taken; the release is a swap from this thread's id, so a
// handler that released first leaves it nothing to undo.
void osLockProcess() {
  uint32_t self = selfId();
  if (g_osPosix.lockOwner.load(std::memory_order_relaxed) == self) {
    ++t_depth;
    return;
  }
  ++t_depth;
  acquire(self);
}

void osUnlockProcess() {
  if (--t_depth > 0) return;
  uint32_t self = t_id;
  if (g_osPosix.lockOwner.compare_exchange_strong(self, 0) && g_osPosix.lockWaiters.load() != 0) futexWake();
}

bool osProcessLockHeld() { return t_depth > 0 && g_osPosix.lockOwner.load(std::memory_order_relaxed) == t_id; }

unsigned osForkCount() { return g_osPosix.forks; }

// Both calls are safe under asynchronous cancellation. The restore is where a
// cancellation that came during the export is acted on: at once when the
// thread takes it asynchronously, and by the test for a deferred one, so an
// export is a cancellation point at its end, with nothing held.
// The type is made deferred as well as the state disabled, and first: this
// C library's cancellation signal acts on the type alone, so an asynchronous
// cancellation would otherwise still unwind a thread out of a held lock.
// The answer packs both: the state, and the type times two.
int osHoldCancel() {
  int type = PTHREAD_CANCEL_DEFERRED, state = PTHREAD_CANCEL_ENABLE;
  pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, &type);
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &state);
  return state + 2 * type;
}

void osRestoreCancel(int previous) {
  const int state = previous % 2, type = previous / 2;
  // Only what the hold changed is put back: the common thread (enabled,
  // deferred) pays one call and the test.
  if (state == PTHREAD_CANCEL_ENABLE) pthread_setcancelstate(state, nullptr);
  if (type != PTHREAD_CANCEL_DEFERRED) pthread_setcanceltype(type, nullptr);  // acts on a pending cancellation at once
  if (state == PTHREAD_CANCEL_ENABLE) pthread_testcancel();
}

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
