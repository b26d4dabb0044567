// The catalog exports: thin chains of the catalog fetch and the routing, each
// with its buffers on its own stack.
#include <cstdarg>

#include "catalog/catalog.h"
#include "kvxlog.h"
#include "msg/format.h"
#include "msg/route.h"
#include "txt/txt.h"

using namespace kvx;

extern "C" {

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
  out[0] = 0;   // a text even when the fetch is interrupted before formatting
  char *end = out;
  catFetch(number, assembly, out, &ap, &end);   // the end as formatted: no second scan of the text
  va_end(ap);
  return end;
}

void KVX_CALL msgClose(void) { catClose(); }

void KVX_CALL ChkMsg(char *text) {
  int n = txtLength(text);
  if (n >= 7 && text[n - 1] == ')') text[n - 7] = 0;
}

}  // extern "C"
