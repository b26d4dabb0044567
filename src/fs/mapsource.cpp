// The conversion engine's map source: the locator, positioned reads and the
// close of the file layer, so that names and descriptors are kept as for
// every other support file.
#include "fs/mapsource.h"

#include "cc/cc_map.h"
#include "fs/env.h"
#include "fs/file.h"

namespace kvx {
namespace {

int openMap(const char **usedName) {
  return envLocate(g_sysGlobals, envVarName(kEnvKvxConv), "convmap.cp", nullptr, usedName);
}

int32_t readMapAt(int fd, int64_t offset, void *buf, uint32_t count) { return readfrmb(fd, offset, buf, count, 0); }

constexpr CcMapSource kMapSource = {openMap, readMapAt, fsClose};

}  // namespace

void fsInstallMapSource() { ccSetMapSource(&kMapSource); }

}  // namespace kvx
