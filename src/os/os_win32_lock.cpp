// The process lock on Windows: one critical section, which is re-entrant for
// its owner. It is ready before DllMain runs (static initialisation) and
// lives as long as the process; there is no fork to survive.
#ifdef _WIN32
#include <windows.h>

#include "os/os.h"
#include "os/os_win32_state.h"

namespace kvx {
namespace {

// The sleepers on any word share one condition: wake-ups are rare (a thread
// whose line another thread is writing), so one is enough.
SRWLOCK g_sleepLock = SRWLOCK_INIT;
CONDITION_VARIABLE g_sleepers = CONDITION_VARIABLE_INIT;

}  // namespace

void osLockProcess() { EnterCriticalSection(&g_osWin.lock); }
void osUnlockProcess() { LeaveCriticalSection(&g_osWin.lock); }
bool osProcessLockHeld() {
  return g_osWin.lock.OwningThread == reinterpret_cast<HANDLE>(static_cast<uintptr_t>(GetCurrentThreadId()));
}
// No SIGPIPE on Windows: a broken pipe is a failed WriteFile.
void osLockProcessForOutput() { osLockProcess(); }
void osUnlockProcessForOutput() { osUnlockProcess(); }

unsigned osForkCount() { return 0; }

// The word is looked at under the sleepers' lock and a waker takes that lock
// before it wakes, so a change between the look and the sleep is never missed.
void osSleepWhileWord(const std::atomic<uint32_t> *word, uint32_t seen) {
  AcquireSRWLockExclusive(&g_sleepLock);
  if (word->load() == seen) SleepConditionVariableSRW(&g_sleepers, &g_sleepLock, INFINITE, 0);
  ReleaseSRWLockExclusive(&g_sleepLock);
}

void osWakeWord(const std::atomic<uint32_t> *) {
  AcquireSRWLockExclusive(&g_sleepLock);
  ReleaseSRWLockExclusive(&g_sleepLock);
  WakeAllConditionVariable(&g_sleepers);
}

}  // namespace kvx
#endif
