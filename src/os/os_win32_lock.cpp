// The process lock on Windows: one critical section, which is re-entrant for
// its owner. It is ready before DllMain runs (static initialisation) and
// lives as long as the process; there is no fork to survive.
#ifdef _WIN32
#include <windows.h>

#include "os/os.h"
#include "os/os_win32_state.h"

namespace kvx {

void osLockProcess() { EnterCriticalSection(&g_osWin.lock); }
void osUnlockProcess() { LeaveCriticalSection(&g_osWin.lock); }
bool osProcessLockHeld() {
  return g_osWin.lock.OwningThread == reinterpret_cast<HANDLE>(static_cast<uintptr_t>(GetCurrentThreadId()));
}
// No SIGPIPE on Windows: a broken pipe is a failed WriteFile.
void osLockProcessForOutput() { osLockProcess(); }
void osUnlockProcessForOutput() { osUnlockProcess(); }

unsigned osForkCount() { return 0; }

// No thread of a process is cancelled under its feet on Windows.
int osHoldCancel() { return 0; }
void osRestoreCancel(int) {}

// The word is looked at under the sleepers' lock and a waker takes that lock
// before it wakes, so a change between the look and the sleep is never missed.
void osSleepWhileWord(const std::atomic<uint32_t> *word, uint32_t seen) {
  AcquireSRWLockExclusive(&g_osWin.sleepLock);
  if (word->load() == seen) SleepConditionVariableSRW(&g_osWin.sleepers, &g_osWin.sleepLock, INFINITE, 0);
  ReleaseSRWLockExclusive(&g_osWin.sleepLock);
}

void osWakeWord(const std::atomic<uint32_t> *) {
  AcquireSRWLockExclusive(&g_osWin.sleepLock);
  ReleaseSRWLockExclusive(&g_osWin.sleepLock);
  WakeAllConditionVariable(&g_osWin.sleepers);
}

}  // namespace kvx
#endif
