// The process lock on Windows: one critical section, which is re-entrant for
// its owner. It is ready before DllMain runs (static initialisation) and
// lives as long as the process; there is no fork to survive.
#ifdef _WIN32
#include <windows.h>

#include "os/os.h"

namespace kvx {
namespace {

struct ProcessSection {
  CRITICAL_SECTION section;
  ProcessSection() { InitializeCriticalSection(&section); }
};
ProcessSection g_lock;  // lives for the process and is never reset

}  // namespace

void osLockProcess() { EnterCriticalSection(&g_lock.section); }
void osUnlockProcess() { LeaveCriticalSection(&g_lock.section); }
// No SIGPIPE on Windows: a broken pipe is a failed WriteFile.
void osLockProcessForOutput() { osLockProcess(); }
void osUnlockProcessForOutput() { osUnlockProcess(); }

}  // namespace kvx
#endif
