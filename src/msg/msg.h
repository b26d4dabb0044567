// The literal-format entries behind msgd and msgt: format, then route. The
// formatter alone (msgb's work) is in msg/format.h.
#pragma once
#include <cstdarg>

namespace kvx {

int msgOutputV(const char *format, va_list *args);            // format and route: 0 routed, 1 dropped
int msgOutputUnrecordedV(const char *format, va_list *args);  // the same, kept out of the recent messages

}  // namespace kvx
