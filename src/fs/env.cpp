// The environment and install directory (placeholder until it lands).
#include "fs/env.h"

#include "fs/file.h"
#include "sys/sys.h"

namespace kvx {
const char *envBlockLookup(const char *name) { return osGetEnv(name); }
const char *envLookup(const char *name) { return osGetEnv(name); }
void envInstallDir(SysGlobals *block) { if (!block->installDir) block->installDir = const_cast<char *>("/usr/dlc"); }
int envCheckInstallDir(const char *, int *) { return 0; }
int envLocate(SysGlobals *, const char *var, const char *defaultName, const char *explicitName, const char **used) {
  const char *name = explicitName && *explicitName ? explicitName : envLookup(var);
  if (!name || !*name) name = defaultName;
  int fd = fsOpen(name, kOpenRead | kOpenBinary);
  if (fd >= 0 && used) *used = name;
  return fd;
}
void envResetForTests() {}
}  // namespace kvx
