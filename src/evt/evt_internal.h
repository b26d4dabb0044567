// What the event-log files share among themselves and nobody else: the
// module's process state in one record, the layout in force and the message
// DLL locator.
#pragma once
#include <cstdint>

#include "catalog/catalog.h"
#include "evt/evt.h"
#include "evt/message_id.h"
#include "evt/sink.h"
#include "evt/registry_store.h"
#include "evt/remote.h"
#include "evt/sink_file.h"
#include "evt/sink_link.h"

namespace kvx {

// How one layout names its message DLLs and joins a directory to a name.
struct EvtLayoutInfo {
  char separator;           // between a directory and a name
  const char *messageDll;   // the event-message file
  const char *categoryDll;  // the category file
};

// The four levels; the setting is always one of these very arrays, so the
// hook tells them apart by address, with no compare of names per message.
inline constexpr char kEvtLevelNormal[] = "normal";
inline constexpr char kEvtLevelFull[] = "full";
inline constexpr char kEvtLevelBrief[] = "brief";
inline constexpr char kEvtLevelNone[] = "none";

// The settings behind the evt exports (settings.cpp writes them).
struct EvtSettings {
  char source[kEvtSourceSize] = {};     // event source name
  char dlc[kEvtDirSize] = {};           // install-directory override
  char kvxmsg[kEvtDirSize] = {};        // message-file override
  char last[kEvtLastSize] = {};         // last message
  const char *level = kEvtLevelNormal;  // one of the four level constants
};

// The hook's set-up (hook.cpp and locate.cpp).
struct EvtHookState {
  bool inHook = false;                 // the re-entry guard: set while the hook runs
  int setupState = kEvtNotStarted;     // kEvt* set-up states
  char messageDll[kEvtDllSize] = {};   // the located event-message file
  char categoryDll[kEvtDllSize] = {};  // the located category file
  int layoutOverride = 0;              // 0: the platform's layout; else a test's layout + 1
  // The failure to deliver events that was last told: told once, then the
  // events that fail for the same cause are counted until one is delivered.
  int failId = 0;  // its catalog message; 0: events are delivered
  uint32_t failCode = 0;
  char failWhy[512] = {};  // its words
  uint64_t failCount = 0;  // events not delivered since, the first included
  // The last catalog message's identity, kept for the next event of the same
  // base name and number (the identity depends on nothing else).
  int32_t idNumber = 0;
  char idBase[kCatBaseMax] = {};
  char messageId[kEvtMessageIdSize] = {};
};

// The destination in force (sinks.cpp), chosen again when what picks it changes.
struct EvtSinkState {
  const EvtSink *sink = nullptr;             // null: none open
  const EvtSink *testRow = nullptr;          // a test's own sink, asked before the list
  char named[sizeof EvtConfig::named] = "";  // the configuration it was opened for
  const void *platform = nullptr;            // the table's event call it was opened with
  uint32_t sequence = 0;                     // the last event's sequence number
  char why[512] = "";                        // the words of the last failure: setting or path, and reason
  // The destination variables as last read, in the event clock's second they
  // were read in (-1: read them at the next event); values holds their texts,
  // each ended by a NUL, and config points into it.
  int64_t readSecond = -1;
  char values[sizeof EvtConfig::named] = "";
  EvtConfig config = {};
};

// The event-log module's process state: its value at load is kEvtAtLoad, and
// a reset closes the destination and assigns it.
struct EvtState {
  EvtSettings settings;
  EvtHookState hook;
  EvtSinkState sink;
  EvtLink link;                 // the byte-moving sinks' link (sink_link.cpp)
  EvtEventFile file;            // the event file's own part (sink_file.cpp)
  EvtStore store;               // the key store's open keys, where the platform has no registry
  EvtRemote *remote = nullptr;  // the queue and sender of a central collector (remote.cpp)
};
inline constexpr EvtState kEvtAtLoad{};
extern constinit EvtState g_evt;

// Tells once, as a diagnostic, of a KVX_LEVEL that named no level (settings.cpp).

EvtLayout evtLayoutInForce();
const EvtLayoutInfo &evtLayout();

// Finds a message DLL by the candidates in order; the first that exists goes
// into out (capacity characters and a NUL). Missing everywhere: message 5194.
bool evtLocateDll(const char *name, char *out, uint32_t capacity);

}  // namespace kvx
