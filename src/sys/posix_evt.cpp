// The registry and event log on Linux (placeholder: the store answers
// "access denied" until the event-log work fills it in).
#ifndef _WIN32
#include "sys/posix_evt.h"

namespace kvx {
uint32_t posixRegCreateKey(const char *, const char *, uint32_t, SysHandle *) { return kErrAccessDenied; }
uint32_t posixRegSetValue(SysHandle, const char *, uint32_t, const void *, uint32_t) { return kErrAccessDenied; }
uint32_t posixRegCloseKey(SysHandle) { return 0; }
SysHandle posixEventRegister(const char *) { posixSetLastError(kErrAccessDenied); return 0; }
int posixEventReport(SysHandle, uint16_t, uint16_t, uint32_t, uint16_t, const char **) { return 0; }
int posixEventDeregister(SysHandle) { return 1; }
}  // namespace kvx
#endif
