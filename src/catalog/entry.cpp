// The catalog entries behind msgn, msgp and ChkMsg: thin chains of the
// catalog fetch and the routing, each with its buffers on its own stack.
#include <cstdarg>

#include "catalog/catalog.h"
#include "msg/format.h"
#include "msg/route.h"
#include "txt/txt.h"

namespace kvx {

void *g_catPublicEntry = nullptr;

int catOutputV(int number, va_list *args) {
  char assembly[kCatAssembly];
  char out[kMsgBuffer];
  uint32_t flags = catFetch(number, assembly, out, args);
  return msgRouteEntry(out, flags, number);
}

char *catPrintV(int number, char *out, va_list *args) {
  char assembly[kCatAssembly];
  out[0] = 0;   // a text even when the fetch is interrupted before formatting
  char *end = out;
  catFetch(number, assembly, out, args, &end);   // the end as formatted: no second scan of the text
  return end;
}

void catCutNumberSuffix(char *text) {
  int n = txtLength(text);
  if (n >= 7 && text[n - 1] == ')') text[n - 7] = 0;
}

}  // namespace kvx
