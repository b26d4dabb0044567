// Start-up and the process-wide records: the system-globals block, the
// library's display record and the words of the message code. Start-up runs
// once, on process attach; nothing here runs at thread attach or detach, and
// start-up never fails visibly (a context it cannot create is simply absent).
#include <cstring>

#include "core/core.h"
#include "async/async.h"
#include "catalog/catalog.h"
#include "evt/evt.h"
#include "fs/console.h"
#include "fs/env.h"
#include "fs/file.h"
#include "fs/mapsource.h"
#include "msg/format.h"
#include "msg/msg.h"
#include "os/os.h"

namespace kvx {

void coreStartup() {
  // 1. The system-globals block, in place.
  g_sysGlobals->installDir = nullptr;
  g_sysGlobals->searchDir2 = nullptr;
  g_sysGlobals->searchDir3 = nullptr;
  g_sysGlobals->globalPool = kGlobalPool;
  g_sysGlobals->msgFilePath = nullptr;
  g_sysGlobals->writeErrorSeen = 0;

  // 2. The paths of the library's own messages, which lower layers reach
  // through the diagnostic entry.
  diagInstall(msgNumberOutputV, msgOutputV);
  catInstallHooks(msgCatalogHooks());
  envInstallOverrides({evtDlcOverride, evtMsgFileOverride});
  envCheckSettings();         // a bad KVX_ value or a misspelt name, told once
  evtLevelFromEnvironment();  // the operator's level; an evtlevel call still changes it
  evtStartup();               // the count of undelivered events, told at exit
  asyncStartup();             // KVX_ASYNC and its settings

  // 3. The message context with the library's own hooks; a failure is silent.
  DisplayCallbacks hooks{};
  hooks.slot5 = stubStop;
  hooks.hook = evtHook;
  Attachment attach{&g_msg.display, 0, nullptr, 0, 0};
  msgCreateContext(&hooks, &attach, 0);

  // 4. The global pool (source c/dblgnt).
  poolInit(kGlobalPool);

  // 5. The conversion map, found through the file layer.
  fsInstallMapSource();
}

namespace {
// Give back everything a record of the message context holds, then the record.
void dropContextRecords() {
  RegistryRecord *start = g_msg.processRecords;
  if (!start) return;
  RegistryRecord *r = start;
  do {
    RegistryRecord *next = r->procNext;
    if (r->owner == &g_msg.contextHead) {
      auto *ctx = static_cast<MsgContext *>(r->payload);
      for (char *&t : ctx->textRing) {
        sysFree(t, kSrcDrmsg, __LINE__);
        t = nullptr;
      }
    }
    sysFree(r, kSrcUtdll, __LINE__);
    r = next;
  } while (r != start);
  g_msg.processRecords = nullptr;
  g_msg.contextHead = nullptr;
}
}  // namespace

void coreResetForTests() {
  catResetForTests();  // closed, as a fresh context always found it
  dropContextRecords();
  poolRelease(kGlobalPool, kSrcDblgnt, __LINE__);
  g_msg.display = {};
  fsRoutingChanged();
  g_noNewline = 0;
  g_msg.outputOptions = 0;
  g_msg.noRecord = 0;
  g_diag.stubs = StubCounts{};
  std::memcpy(g_msg.stdFiles, kMsgStateAtLoad.stdFiles, sizeof g_msg.stdFiles);
  coreStartup();
}

}  // namespace kvx
