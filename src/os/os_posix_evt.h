// The registry and event log on Linux: a file-backed key store under
// KVX_REGISTRY_DIR; events to the journal, a syslog socket or a file with
// KVX_EVENTLOG=file:PATH, over one connection for the process. Results speak
// Windows status codes.
#pragma once
#include <cstddef>

#include "os/os.h"

namespace kvx {
uint32_t posixRegCreateKey(const char *path, const char *cls, uint32_t access, OsHandle *key);
uint32_t posixRegSetValue(OsHandle key, const char *name, uint32_t type, const void *data, uint32_t len);
uint32_t posixRegCloseKey(OsHandle key);
OsHandle posixEventRegister(const char *source);
int posixEventReport(OsHandle src, uint16_t type, uint16_t category, uint32_t id, uint16_t count,
                     const char **strings);
int posixEventDeregister(OsHandle src);
void posixSetLastError(uint32_t e);  // what lastError answers next on this thread
bool posixRegistryRoot(char *out, size_t size);  // the store's folder; false when there is none
void posixRegistryResetForTests();  // the store may say again that it cannot be used
uint32_t posixErrorOf(int e);       // an errno as the Windows status code the store and the log answer
void posixEventCloseForTests();     // tests: closes the connection and forgets its counts, as at load
}  // namespace kvx
