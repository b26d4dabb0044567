// The literal-format entries: thin chains of the formatter and the routing,
// each with its buffer on its own stack; a plain line skips the route's decisions.
#include <cstdarg>

#include "msg/format.h"
#include "msg/msg.h"
#include "msg/route.h"

namespace kvx {

int msgOutputFormatted(const char *text, uint32_t flags) { return msgRouteLine(text, flags, 0); }

int msgOutputUnrecordedFormatted(const char *text, uint32_t flags) {
  return msgPlainLine(text, flags | kFlagMsgt, 0, false) ? 0 : msgRoute(flags | kFlagMsgt, text, 0);
}

int msgOutputV(const char *format, va_list *args) {
  char out[kMsgLiteralBuffer];
  uint32_t flags = msgFormat(out, format, args);
  return msgOutputFormatted(out, flags);
}

}  // namespace kvx
