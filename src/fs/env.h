// The environment snapshot, the lookup with the caller's overrides, the
// install directory with its check, and the support-file locator.
#pragma once

#include "core/context.h"

namespace kvx {

const char *envBlockLookup(const char *name);      // into the snapshot, or null
const char *envLookup(const char *name);           // overrides, then getenv
void envInstallDir(SysGlobals *block);             // makes sure block->installDir is set
int envCheckInstallDir(const char *dir, int *max); // 0, -1 too long, -2 not a directory, -3 missing
int envLocate(SysGlobals *block, const char *var, const char *defaultName, const char *explicitName,
              const char **usedName);              // file number, or -1

void envResetForTests();                           // tests only: snapshot not yet taken

}  // namespace kvx
