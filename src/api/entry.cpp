// The library entry: start-up on process attach only (DllMain on Windows, a
// constructor elsewhere and in the static core the tests link). It sits in
// the api layer, above everything it starts.
#include "api/api.h"

#if defined(_WIN32) && defined(KVX_DLL)
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) kvx::apiStartup();
  return TRUE;
}
#else
__attribute__((constructor)) static void kvxAttach() { kvx::apiStartup(); }
#endif
