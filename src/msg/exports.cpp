// The literal-format exports: thin chains of the formatter and the routing,
// each with its buffer on its own stack.
#include <cstdarg>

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

}  // extern "C"
