// Output routing (placeholder: writer then hook).
#include "msg/route.h"

#include "fs/file.h"
#include "txt/txt.h"

namespace kvx {
Conversion *g_outputConversion = nullptr;
const int32_t *g_suppressedWarnings = nullptr;
int32_t g_suppressedCount = 0;

int msgRoute(uint32_t flags, const char *text, int number) {
  MsgContext *ctx = msgContext();
  int len = txtLength(text);
  ctx->slots.writer(g_sysGlobals, flags, text, len, text + len, number);
  if (ctx->slots.hook) ctx->slots.hook(flags, number, text);
  return 0;
}
int msgRouteEntry(const char *text, uint32_t flags, int number) { return msgRoute(flags, text, number); }
int msgDefaultWriter(SysGlobals *, uint32_t, const char *text, int length, const char *, int) {
  char buf[1536] = {};
  txtCopyN(buf, text, static_cast<uint32_t>(length));
  buf[length] = '\n';
  fsStdoutWrite(buf, static_cast<uint32_t>(length) + 1);
  return 0;
}
void msgRecord(int, const char *) {}
}  // namespace kvx
