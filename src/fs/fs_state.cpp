// The file layer's one record, as at load.
#include "fs/fs_state.h"

namespace kvx {

constinit FsState g_fs{};
SysGlobals *const g_sysGlobals = &g_fs.block;

}  // namespace kvx
