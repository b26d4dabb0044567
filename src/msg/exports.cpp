// The exported message functions: thin chains of the formatter, the catalog
// fetch and the routing, each with its buffers on its own stack.
#include <cstdarg>

#include "catalog/catalog.h"
#include "core/context.h"
#include "kvxlog.h"
#include "msg/format.h"
#include "msg/route.h"
#include "txt/txt.h"

using namespace kvx;

extern "C" {

int KVX_CALL msgd(const char *format, ...) {
  char out[1024];
  va_list ap;
  va_start(ap, format);
  uint32_t flags = msgFormat(out, format, &ap);
  va_end(ap);
  return msgRouteEntry(out, flags, 0);
}

unsigned KVX_CALL msgb(char *out, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  uint32_t flags = msgFormat(out, format, &ap);
  va_end(ap);
  return flags;
}

int KVX_CALL msgt(const char *format, ...) {
  char out[kMsgBuffer];
  va_list ap;
  va_start(ap, format);
  uint32_t flags = msgFormat(out, format, &ap) | kFlagMsgt;
  va_end(ap);
  return msgRoute(flags, out, 0);
}

int KVX_CALL msgn(int number, ...) {
  char assembly[kCatAssembly];
  char out[kMsgBuffer];
  va_list ap;
  va_start(ap, number);
  uint32_t flags = catFetch(number, assembly, out, &ap);
  va_end(ap);
  return msgRouteEntry(out, flags, number);
}

char *KVX_CALL msgp(int, int number, char *out, ...) {
  char assembly[kCatAssembly];
  va_list ap;
  va_start(ap, out);
  catFetch(number, assembly, out, &ap);
  va_end(ap);
  return txtEnd(out);
}

void KVX_CALL msgClose(void) { catClose(); }

void KVX_CALL ChkMsg(char *text) {
  int n = txtLength(text);
  if (n >= 7 && text[n - 1] == ')') text[n - 7] = 0;
}

}  // extern "C"
