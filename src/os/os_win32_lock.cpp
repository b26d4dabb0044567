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
// No SIGPIPE on Windows: a broken pipe is a failed WriteFile.
void osLockProcessForOutput() { osLockProcess(); }
void osUnlockProcessForOutput() { osUnlockProcess(); }

}  // namespace kvx
#endif
