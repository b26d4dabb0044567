// Numbered messages: the catalog's raw text formatted, then routed (msgn) or
// handed back (msgp). The catalog below knows nothing of formatting; what
// the message code keeps about an open catalog (the recent-message rings,
// the open-file table, a host's message-function sink) is set here through
// the hooks start-up installs.
#include <cstdio>

#include "catalog/catalog.h"
#include "fs/console.h"
#include "msg/context.h"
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

int msgNumberOutputBaseV(int number, const char *base, va_list *args) {
  char assembly[kCatAssembly];
  char out[kMsgBuffer];
  bool replaced = false;
  uint32_t flags = msgNumberFetch(number, assembly, out, args, nullptr, base, &replaced);
  // A replacement text is the library's own line; a program's own text is not.
  bool own = replaced && !base;
  if (own) fsOwnLinesBegin();
  int r = msgRouteEntry(out, flags, number);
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
