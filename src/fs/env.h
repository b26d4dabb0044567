// The environment snapshot, the lookup with the caller's overrides, the
// install directory with its check, and the support-file locator. The
// snapshot is taken and rewritten once; nothing here frees what it caches.
#pragma once

#include "fs/env_vars.h"
#include "fs/file.h"

namespace kvx {

constexpr int kInstallDirMax = 1024;  // longest "DLC" value the check accepts

const char *envBlockLookup(const char *name);  // into the snapshot, or null
const char *envLookup(const char *name);       // overrides, then getenv
const char *envVar(EnvVar var);                // the same for a variable of the list
// The caller's overrides of DLC and KVXMSGS are kept with the event-log
// settings, above this layer: start-up hands in their readers ("" or null: none).
struct EnvOverrides {
  const char *(*dlc)();
  const char *(*msgFile)();
};
void envInstallOverrides(EnvOverrides overrides);
void envInstallDir(SysGlobals *block);              // makes sure block->installDir is set (never null after;
                                                    // osDefaultInstallDir() when DLC is unset)
int envCheckInstallDir(const char *dir, int *max);  // 0, -1 too long (*max = 1024), -2 not a directory, -3 missing
// The library's own catalog, by the name the search looks for it under.
constexpr char kEnvOwnCatalog[] = "kvxmsgs";

// A support file opened read-only in binary mode, or -1. The name chosen (the
// explicit one, the variable's value or the default) goes to *usedName when
// the file is opened; for the own catalog (kEnvOwnCatalog) the path found is recorded
// in block->msgFilePath.
int envLocate(SysGlobals *block, const char *var, const char *defaultName, const char *explicitName,
              const char **usedName);

// The locator's steps, for a search that tries more names (the catalog's
// languages): the name chosen (the explicit one, the variable's value or the
// default; *kind the search kind), a name found and opened (-1 when not;
// found holds 301 bytes), and the path recorded for the catalog.
const char *envChooseName(const char *var, const char *defaultName, const char *explicitName, int *kind);
int envOpenFound(const char *name, int kind, SysGlobals *block, char *found);
void envRecordCatalogPath(SysGlobals *block, const char *found);

// Tells, once on standard error, every KVX_ setting whose value it does not
// take and every KVX_ name that is a near miss of a known one.
void envCheckSettings();

void envResetForTests();  // tests only: snapshot not yet taken

}  // namespace kvx
