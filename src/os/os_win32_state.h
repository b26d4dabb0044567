// The Windows platform seam's own memory, in one record: the table in force,
// the process lock (a critical section, ready before DllMain runs and kept for
// the process) and the last environment block handed out. Only src/os writes it.
#pragma once
#ifdef _WIN32
#include <windows.h>

#include "os/os.h"

namespace kvx {

struct OsWinState {
  const OsApi *installed = nullptr;   // a test's table, or null for the platform's
  CRITICAL_SECTION lock;              // the process lock, re-entrant for its owner
  char *envCopy = nullptr;            // the last environment block handed out
  char moduleFolder[MAX_PATH] = {};   // the library module's folder, asked once
  // The sleepers on any word of the console queue share one condition:
  // wake-ups are rare (a thread whose line another thread is writing).
  SRWLOCK sleepLock = SRWLOCK_INIT;
  CONDITION_VARIABLE sleepers = CONDITION_VARIABLE_INIT;
  OsWinState() { InitializeCriticalSection(&lock); }
};
extern OsWinState g_osWin;

}  // namespace kvx
#endif
