// The library entry: start-up on process attach only (DllMain on Windows, a
// constructor elsewhere and in the static core the tests link).
#include "core/core.h"

#if defined(_WIN32) && defined(KVX_DLL)
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) kvx::coreStartup();
  return TRUE;
}
#else
__attribute__((constructor)) static void kvxAttach() { kvx::coreStartup(); }
#endif
