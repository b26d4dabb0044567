// The library entry: start-up on process attach only (DllMain on Windows, a
// constructor elsewhere and in the static core the tests link). It sits in
// the api layer, above everything it starts.
#include "api/api.h"

#if defined(_WIN32) && defined(KVX_DLL)
#include <windows.h>

// At detach a non-null reserved word means the process is exiting, its
// other threads already ended.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) kvx::apiStartup();
  if (reason == DLL_PROCESS_DETACH) kvx::apiShutdown(reserved != nullptr);
  return TRUE;
}
#else
__attribute__((constructor)) static void kvxAttach() { kvx::apiStartup(); }
__attribute__((destructor)) static void kvxDetach() { kvx::apiShutdown(false); }
#endif
