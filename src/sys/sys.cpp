// The table in force: the platform's own unless a test installed a fake.
#include "sys/sys.h"

namespace kvx {

namespace {
constinit const SysApi *g_installed = nullptr;
}

const SysApi &sys() { return g_installed ? *g_installed : sysPlatform(); }
void sysInstall(const SysApi *api) { g_installed = api; }

}  // namespace kvx
