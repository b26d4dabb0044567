// The environment and install directory: the process environment block read
// once and kept, the caller's overrides for "DLC" and "KVXMSGS", the install
// directory with its check and messages, and the support-file locator. The
// snapshot is never refreshed and the cached copies are never freed.
#include "fs/env.h"

#include "fs/file.h"
#include "fs/fs_state.h"
#include "fs/search.h"
#include "diag/diag.h"
#include "mem/pool.h"
#include "os/os.h"
#include "txt/txt.h"

namespace kvx {

namespace {

constexpr int kEnvNameMax = 128;  // names this long or longer are never looked up

// Every entry but those beginning with "=": OEM to ANSI, name upper-cased.
void takeSnapshot() {
  g_fs.env.snapshotPending = false;
  g_fs.env.snapshot = osEnvBlock();
  for (char *e = g_fs.env.snapshot; e && *e; e += txtLength(e) + 1) {
    if (*e == '=') continue;
    osOemToAnsi(e);
    char *eq = txtFindChar(e, '=');
    osUpperBuff(e, static_cast<uint32_t>(eq ? eq - e : txtLength(e)));
  }
}

char *permanentCopy(SysGlobals *block, const char *text) {
  uint32_t n = static_cast<uint32_t>(txtLength(text)) + 1;
  char *copy = static_cast<char *>(poolAlloc(block->globalPool, n, kSrcDrppath, __LINE__));
  if (!copy) return nullptr;
  memZero(copy, n);
  txtCopyN(copy, text, n - 1);
  return copy;
}

}  // namespace

const char *envBlockLookup(const char *name) {
  int n = name ? txtLength(name) : 0;
  if (n == 0 || n >= kEnvNameMax) return nullptr;
  char upper[kEnvNameMax];
  txtCopyN(upper, name, static_cast<uint32_t>(n));
  osUpperBuff(upper, static_cast<uint32_t>(n));
  if (g_fs.env.snapshotPending) takeSnapshot();
  for (const char *e = g_fs.env.snapshot; e && *e; e += txtLength(e) + 1)
    if (txtCompareN(e, upper, n) == 0 && e[n] == '=') return e + n + 1;
  return nullptr;
}

const char *envLookup(const char *name) {
  if (!name) return nullptr;
  const char *over = nullptr;
  if (txtCompareNoCase(name, envVarName(kEnvDlc)) == 0 && g_fs.env.overrides.dlc) over = g_fs.env.overrides.dlc();
  else if (txtCompareNoCase(name, envVarName(kEnvKvxMsgs)) == 0 && g_fs.env.overrides.msgFile)
    over = g_fs.env.overrides.msgFile();
  if (over && *over) return over;
  return osGetEnv(name);
}

void envInstallOverrides(EnvOverrides overrides) { g_fs.env.overrides = overrides; }

const char *envVar(EnvVar var) { return envLookup(envVarName(var)); }

int envCheckInstallDir(const char *dir, int *max) {
  if (txtLength(dir) > kInstallDirMax) {
    if (max) *max = kInstallDirMax;
    return -1;
  }
  if (osAccess(dir) != 0) return -3;
  return fsIsDirectory(dir) ? 0 : -2;
}

void envInstallDir(SysGlobals *block) {
  if (!block || block->installDir) return;
  const char *value = envVar(kEnvDlc);
  if (!value) value = envBlockLookup(envVarName(kEnvDlc));
  if (!value || !*value) {
    block->installDir = const_cast<char *>(osDefaultInstallDir());
    return;
  }
  int max = 0;
  int check = envCheckInstallDir(value, &max);
  // Cached before anything is output, so that a lookup made while the
  // messages are routed finds it and reports nothing twice.
  char *copy = permanentCopy(block, value);
  if (copy) {
    int n = txtLength(copy);
    if (n >= 2 && copy[n - 1] == osPathSeparator()) copy[n - 1] = 0;  // a lone root stays a root
    block->installDir = copy;
  } else {
    block->installDir = const_cast<char *>(osDefaultInstallDir());  // the pool has reported it
  }
  if (check == -1) {
    diagText("The DLC environment variable exceeds it's maximum length of %i bytes (11001).", max);
    stubStop(8, 2);
  } else if (check == -2 || check == -3) {
    diagText("The DLC environment variable must contain a valid directory/path (11002).");
    stubStop(8, 2);
  }
}

const char *envChooseName(const char *var, const char *defaultName, const char *explicitName, int *kind) {
  const char *name = nullptr;
  *kind = 2;  // where a name from the caller or the environment points
  if (explicitName && *explicitName && *explicitName != '?') {
    name = explicitName;
  } else if (var) {
    name = envLookup(var);
    if (!name) name = envBlockLookup(var);
  }
  if (!name || !*name) {
    name = defaultName;
    *kind = 1;  // the default name, in the install directory
  }
  return name;
}

int envOpenFound(const char *name, int kind, SysGlobals *block, char *found) {
  return fsSearchOpen(name, kind, found, block, kOpenRead | kOpenBinary | kOpenRegular);
}

void envRecordCatalogPath(SysGlobals *block, const char *found) {
  if (block && !block->msgFilePath && found[0]) block->msgFilePath = permanentCopy(block, found);
}

int envLocate(SysGlobals *block, const char *var, const char *defaultName, const char *explicitName,
              const char **usedName) {
  envInstallDir(block);
  bool catalog = defaultName && txtCompare(defaultName, kEnvOwnCatalog) == 0;
  int kind;
  const char *name = envChooseName(var, defaultName, explicitName, &kind);
  if (!name) return -1;
  char found[kPathMax + 1];
  int fd = envOpenFound(name, kind, block, found);
  if (fd < 0) return -1;
  if (usedName) *usedName = name;
  if (catalog) envRecordCatalogPath(block, found);
  return fd;
}

void envResetForTests() {
  g_fs.env.snapshot = nullptr;  // the platform keeps its copy until it is asked again
  g_fs.env.snapshotPending = true;
}

}  // namespace kvx
