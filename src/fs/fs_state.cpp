// The file layer's one record, as at load.
#include "fs/fs_state.h"

namespace kvx {

constinit FsState g_fs = {{}, nullptr, {}, kFsEnvAtLoad, kFsNameTableAtLoad, {}};
SysGlobals *const g_sysGlobals = &g_fs.block;

}  // namespace kvx
