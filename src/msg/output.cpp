// The literal-format entries: thin chains of the formatter and the routing,
// each with its buffer on its own stack.
#include <cstdarg>

#include "msg/format.h"
#include "msg/msg.h"
#include "msg/route.h"

namespace kvx {

int msgOutputV(const char *format, va_list *args) {
  char out[1024];
  uint32_t flags = msgFormat(out, format, args);
  return msgRouteEntry(out, flags, 0);
}

int msgOutputUnrecordedV(const char *format, va_list *args) {
  char out[kMsgBuffer];
  uint32_t flags = msgFormat(out, format, args) | kFlagMsgt;
  return msgRoute(flags, out, 0);
}

}  // namespace kvx
