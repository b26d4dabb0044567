// Numbered messages: the catalog's raw text formatted, then routed (msgn) or
// handed back (msgp). The catalog below knows nothing of formatting; what
// the message code keeps about an open catalog (the recent-message rings,
// the open-file table, a host's message-function sink) is set here through
// the hooks start-up installs.
#include <cstdio>

#include "catalog/catalog.h"
#include "fs/console.h"
#include "fs/env.h"
#include "msg/context.h"
#include "msg/fields.h"
#include "msg/format.h"
#include "msg/msg.h"
#include "msg/route.h"
#include "txt/txt.h"

namespace kvx {
namespace {

constexpr char kRcurctrText[] = "rcurctr overflow reading kvxmsgs file.";

void catalogOpening() {
  if (MsgContext *ctx = msgContext()) {
    ctx->numberCursor = ctx->numberRing;
    ctx->textCursor = ctx->textRing;
  }
}

void catalogOpened(int fd) {
  g_msg.stdFiles[kStdFileMsg].fd = fd;
  MsgContext *ctx = msgContext();
  if (ctx && ctx->msgFunctionSink) *ctx->msgFunctionSink = g_msg.publicEntry;
}

void catalogClosed() {
  if (MsgContext *ctx = msgContext()) {
    for (char *&text : ctx->textRing) {
      sysFree(text, kSrcDrmsg, __LINE__);
      text = nullptr;
    }
  }
}

}  // namespace

CatHooks msgCatalogHooks() { return {catalogOpening, catalogOpened, catalogClosed}; }

uint32_t msgNumberFetch(int n, char *a, char *out, va_list *args, char **end, const char *base, bool *replaced) {
  char *ignored;
  bool ignoredReplaced;
  if (!end) end = &ignored;
  if (!replaced) replaced = &ignoredReplaced;
  *replaced = false;
  *end = out;
  if (stubInterruptCheck(nullptr, nullptr) == -1) return 0;
  if (!msgContext()) {
    *replaced = true;
    if (base) return msgFormatEnd(out, base, args, end);
    int len = std::snprintf(out, kMsgBuffer, "Unable to format message number %d", n);
    *end = out + (len < 0 ? 0 : len >= kMsgBuffer ? kMsgBuffer - 1 : len);
    return kFlagConsole | kFlagLog;
  }
  CatFetchScope fetch;  // until the text is formatted and cached
  if (fetch.depthBefore > 10) {
    *end = out + txtCopyN(out, kRcurctrText, kMsgBuffer - 1);
    return kFlagError | kFlagLog;
  }
  char conv[kCatConvBuffer];
  CatAssembly as;
  if (base) catOwnText(true);
  catAssemble(fetch.depthBefore, n, a, conv, &as);
  if (base) catOwnText(false);
  *replaced = as.replaced;
  if (base && as.replaced) {
    // The program's own text, with its own severity and routing.
    catTellOwnTextUsed(n);
    return msgFormatEnd(out, base, args, end);
  }
  uint32_t flags = msgFormatEnd(out, a, args, end);
  if (as.cached && !(flags & kFlagsNoRecord) && !g_msg.noRecord)
    catCacheAdd(n, a, a[80] == '\n' ? kCatRecord : as.length);
  return flags;
}

KVX_THREAD_WORD MsgEventText g_eventText = {};

namespace {

// KVX_EVENT_LANGUAGE=base, asked only where a translation is open.
bool eventsInBase() {
  if (!catTranslationOpen()) return false;
  const char *v = envVar(kEnvEventLanguage);
  return v && txtCompareNoCase(v, "base") == 0;
}

// The base text formatted with the same arguments, for the event: its named
// arguments are then the fields, since it is the text formatted last.
void formatBase(int number, char *assembly, char *base, va_list *args) {
  CatFetchScope fetch;
  if (catBaseText(number, assembly)) msgFormat(base, assembly, args);
  else base[0] = 0;
}

}  // namespace

int msgNumberOutputBaseV(int number, const char *baseText, va_list *args) {
  char assembly[kCatAssembly];
  char out[kMsgBuffer];
  va_list again;  // the arguments once more, for a base text
  va_copy(again, *args);
  bool replaced = false;
  uint32_t flags = msgNumberFetch(number, assembly, out, args, nullptr, baseText, &replaced);
  // A replacement text is the library's own line; a program's own text is not.
  bool own = replaced && !baseText;
  if (own) fsOwnLinesBegin();
  int r;
  if (replaced || !eventsInBase()) {  // asked after the fetch, which opens the catalog
    r = msgRouteLine(out, flags, number);
  } else {
    char baseAssembly[kCatAssembly], base[kMsgBuffer];
    uint16_t noNewline = g_noNewline;  // the shown text's %M, which a format resets
    formatBase(number, baseAssembly, base, &again);
    g_noNewline = noNewline;
    g_eventText = {out, base[0] ? base : nullptr};
    r = msgRouteLine(out, flags, number);
    g_eventText = {};
  }
  va_end(again);
  if (own) fsOwnLinesEnd();
  return r;
}

int msgNumberOutputV(int number, va_list *args) { return msgNumberOutputBaseV(number, nullptr, args); }

bool msgNumberPrintCached(int number, char *out, va_list *args, char **end) {
  char assembly[kCatAssembly];
  int len = catCacheLookupShared(number, assembly);
  if (len < 0) return false;
  if (len < kCatAssembly) assembly[len] = 0;
  out[0] = 0;
  msgFormatEnd(out, assembly, args, end);
  return true;
}

char *msgNumberPrintBaseV(int number, const char *base, char *out, va_list *args) {
  char assembly[kCatAssembly];
  out[0] = 0;  // a text even when the fetch is interrupted before formatting
  char *end = out;
  msgNumberFetch(number, assembly, out, args, &end, base);  // the end as formatted: no second scan of the text
  return end;
}

char *msgNumberPrintV(int number, char *out, va_list *args) { return msgNumberPrintBaseV(number, nullptr, out, args); }

}  // namespace kvx
