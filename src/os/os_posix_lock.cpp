// The process lock on Linux: one recursive pthread mutex. Around fork() the
// forking thread takes it, so the child never inherits a half-done export,
// and the child starts with a lock of its own.
#ifndef _WIN32
#include <pthread.h>

#include "os/os.h"

namespace kvx {
namespace {

pthread_mutex_t g_lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

void beforeFork() { pthread_mutex_lock(&g_lock); }
void afterForkParent() { pthread_mutex_unlock(&g_lock); }
void afterForkChild() {
  // The child's only thread is the one that forked; it holds the lock in the
  // parent's books only, so the child takes a fresh one.
  pthread_mutex_t fresh = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
  g_lock = fresh;
}

[[maybe_unused]] const int kForkHandlers = pthread_atfork(beforeFork, afterForkParent, afterForkChild);

}  // namespace

void osLockProcess() { pthread_mutex_lock(&g_lock); }
void osUnlockProcess() { pthread_mutex_unlock(&g_lock); }

}  // namespace kvx
#endif
