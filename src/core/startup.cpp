// Start-up and the process-wide records (placeholder: a minimal context).
#include <cstring>

#include "core/context.h"
#include "evt/evt.h"
#include "msg/route.h"

namespace kvx {

namespace { SysGlobals g_block; }
SysGlobals *g_sysGlobals = &g_block;
DisplayRecord g_display;
RegistryRecord *g_contextHead = nullptr;
uint16_t g_noNewline = 0;
uint32_t g_outputOptions = 0;
uint32_t g_noRecord = 0;
StubCounts g_stubCounts;

void *registryCreate(const void *tmpl, RegistryRecord **head, void (*cleanup)(void *), uint32_t userWord,
                     uint32_t payloadSize) {
  uint32_t size = (payloadSize + 7u) & ~7u;
  auto *r = static_cast<RegistryRecord *>(sysAlloc(sizeof(RegistryRecord) + size, kSrcUtdll, __LINE__));
  if (!r) return nullptr;
  r->payload = r + 1;
  if (tmpl) std::memcpy(r->payload, tmpl, payloadSize);
  r->key = -1;
  r->cleanup = cleanup;
  r->userWord = userWord;
  r->next = r->prev = r;
  r->owner = head;
  *head = r;
  return r->payload;
}

void *registryFind(RegistryRecord **head) { return *head ? (*head)->payload : nullptr; }

int msgCreateContext(const DisplayCallbacks *slots, const Attachment *, uint32_t userWord) {
  MsgContext tmpl{};
  tmpl.slots.writer = msgDefaultWriter;
  tmpl.catalogFd = -1;
  auto *ctx = static_cast<MsgContext *>(registryCreate(&tmpl, &g_contextHead, nullptr, userWord, sizeof tmpl));
  if (!ctx) return -1;
  if (slots && slots->hook) ctx->slots.hook = slots->hook;
  ctx->display = &g_display;
  ctx->pool = &ctx->embeddedPool;
  poolInit(ctx->pool);
  return 0;
}

void coreStartup() {
  std::memset(&g_block, 0, sizeof g_block);
  g_block.globalPool = &g_globalPool;
  DisplayCallbacks hooks{};
  hooks.hook = evtHook;
  msgCreateContext(&hooks, nullptr, 0);
  poolInit(&g_globalPool);
}

void coreResetForTests() {}

int stubInterruptCheck(void *, void *) { return 0; }
void stubStop(uint32_t kind, int code) { ++g_stubCounts.stops; g_stubCounts.lastStopKind = kind; g_stubCounts.lastStopCode = code; }
void stubDisplayStatus(int, int) { ++g_stubCounts.displayStatus; }
int stubTraceCheck(int, int, int, int) { return 0; }
void stubTraceEnd() {}
void stubLastResortWriter(const char *, int) { ++g_stubCounts.lastResort; }
void stubCatalogOpened(int) {}
int stubExternalConverterOpen() { return 0; }
uint16_t stubEventCategory() { return 0; }
int stubExtraEventText(char *, int) { return 0; }
int stubMemberCheck(const char *, int *, int *) { return 0; }

}  // namespace kvx
