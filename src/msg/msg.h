// The literal-format entries behind msgd and msgt: format, then route. The
// formatter alone (msgb's work) is in msg/format.h. The formatting reads
// nothing another thread changes (the open-file tables of %n it reads under
// the process lock), so the exports format first and hold the lock only
// for the routing.
#pragma once
#include <cstdarg>
#include <cstdint>

namespace kvx {

constexpr int kMsgLiteralBuffer = 1024;   // msgd's buffer; the formatter fills at most 512 of it

int msgOutputFormatted(const char *text, uint32_t flags);            // msgd's routing: 0 routed, 1 dropped
int msgOutputUnrecordedFormatted(const char *text, uint32_t flags);  // msgt's: kept out of the recent messages
int msgOutputV(const char *format, va_list *args);                   // both steps, as msgd

}  // namespace kvx
