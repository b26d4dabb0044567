// The table in force: the platform's own unless a test installed a fake.
#include "os/os.h"

namespace kvx {

namespace {
constinit const OsApi *g_installed = nullptr;
}

const OsApi &osApi() { return g_installed ? *g_installed : osPlatform(); }
void osInstall(const OsApi *api) { g_installed = api; }

}  // namespace kvx
