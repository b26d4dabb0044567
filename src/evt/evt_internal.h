// What the event-log files share among themselves and nobody else: the hook's
// process state, the settings reset, the layout in force and the message DLL
// locator.
#pragma once
#include <cstdint>

#include "evt/evt.h"

namespace kvx {

// How one layout names its message DLLs and joins a directory to a name.
struct EvtLayoutInfo {
  char separator;           // between a directory and a name
  const char *messageDll;   // the event-message file
  const char *categoryDll;  // the category file
};

// The hook's process state, all zero at load; a reset assigns {}.
struct EvtHookState {
  bool inHook;                     // the re-entry guard: set while the hook runs
  int setupState;                  // kEvt* set-up states
  char messageDll[kEvtDllSize];    // the located event-message file
  char categoryDll[kEvtDllSize];   // the located category file
  int layoutOverride;              // 0: the platform's layout; else a test's layout + 1
};
extern EvtHookState g_evtHook;

EvtLayout evtLayoutInForce();
const EvtLayoutInfo &evtLayout();
void evtSettingsReset();

// Finds a message DLL by the candidates in order; the first that exists goes
// into out (capacity characters and a NUL). Missing everywhere: message 5194.
bool evtLocateDll(const char *name, char *out, uint32_t capacity);

}  // namespace kvx
