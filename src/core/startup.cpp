// Start-up and the process-wide records: the system-globals block, the
// library's display record and the words of the message code. Start-up runs
// once, on process attach; nothing here runs at thread attach or detach, and
// start-up never fails visibly (a context it cannot create is simply absent).
#include <cstring>

#include "core/core.h"
#include "catalog/catalog.h"
#include "evt/evt.h"
#include "fs/env.h"
#include "fs/file.h"
#include "fs/mapsource.h"
#include "msg/format.h"
#include "msg/msg.h"
#include "os/os.h"

namespace kvx {

namespace {
SysGlobals g_block;   // the system-globals block: its layout is what the file layer and the writers are handed
}
SysGlobals *const g_sysGlobals = &g_block;

void coreStartup() {
  // 1. The system-globals block, in place.
  g_block.installDir = nullptr;
  g_block.searchDir2 = nullptr;
  g_block.searchDir3 = nullptr;
  g_block.globalPool = &g_globalPool;
  g_block.msgFilePath = nullptr;
  g_block.writeErrorSeen = 0;

  // 2. The paths of the library's own messages, which lower layers reach
  // through the diagnostic entry.
  diagInstall(msgNumberOutputV, msgOutputV);
  catInstallHooks(msgCatalogHooks());
  envInstallOverrides({evtDlcOverride, evtMsgFileOverride});
  evtLevelFromEnvironment();  // the operator's level; an evtlevel call still changes it

  // 3. The message context with the library's own hooks; a failure is silent.
  DisplayCallbacks hooks{};
  hooks.slot5 = stubStop;
  hooks.hook = evtHook;
  Attachment attach{&g_msg.display, 0, nullptr, 0, 0};
  msgCreateContext(&hooks, &attach, 0);

  // 4. The global pool (source c/dblgnt).
  poolInit(&g_globalPool);

  // 4. The conversion map, found through the file layer.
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
  catResetForTests();   // closed, as a fresh context always found it
  dropContextRecords();
  poolRelease(&g_globalPool, kSrcDblgnt, __LINE__);
  std::memset(&g_msg.display, 0, sizeof g_msg.display);
  g_noNewline = 0;
  g_msg.outputOptions = 0;
  g_msg.noRecord = 0;
  g_diag.stubs = StubCounts{};
  std::memcpy(g_msg.stdFiles, kMsgStateAtLoad.stdFiles, sizeof g_msg.stdFiles);
  coreStartup();
}

}  // namespace kvx
