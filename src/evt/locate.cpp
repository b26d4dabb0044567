// Locating the message DLLs that the event source registers: the current
// directory, the program's directory, the system directory in two forms, and
// the PATH search, first existing one wins. It only looks: it never opens or
// loads a DLL, and never writes past the caller's capacity.
#include <cstdio>

#include "catalog/catalog.h"
#include "msg/context.h"
#include "evt/evt_internal.h"
#include "fs/env.h"
#include "diag/diag.h"
#include "diag/msgids.h"
#include "os/os.h"
#include "txt/txt.h"

namespace kvx {
namespace {

constexpr EvtLayoutInfo kLayouts[] = {
    {'\\', "KVXMSGS.DLL", "CATEGORY.DLL"},
    // On POSIX both files are the compiled catalog.
    {'/', kEnvOwnCatalog, kEnvOwnCatalog},
};

bool exists(const char *path) {
  OsStat st;
  return osStat(path, &st) == 0;
}

uint32_t len(const char *s) { return static_cast<uint32_t>(txtLength(s)); }

// Candidate 1: the current directory.
bool inCurrentDirectory(const char *name, char *out, uint32_t capacity) {
  char dir[kEvtDllSize];
  uint32_t n = osCurrentDirectory(dir, sizeof dir);
  if (n == 0 || n >= sizeof dir) return false;  // none, or it did not fit
  if (n + 1 + len(name) >= capacity - 1) return false;
  std::snprintf(out, capacity + 1, "%s%c%s", dir, evtLayout().separator, name);
  return exists(out);
}

// Candidate 2: the program's directory, from argv[0] when there are arguments.
bool inProgramDirectory(const char *name, char *out, uint32_t capacity) {
  if (osArgCount() <= 1) return false;
  const char *argv0 = osArgValue(0);
  if (!argv0 || len(argv0) + 1 + len(name) >= capacity - 1) return false;
  const char *cut = nullptr;
  for (const char *p = argv0; *p; ++p)
    if (*p == evtLayout().separator) cut = p + 1;
  if (!cut) return false;
  std::snprintf(out, capacity + 1, "%.*s%s", static_cast<int>(cut - argv0), argv0, name);
  return exists(out);
}

// Candidates 3 and 4 on Windows: the unexpanded system-directory forms, which
// the event viewer expands. The file-status call cannot expand them, so the
// test is made on the bare name (relative to the current directory).
bool inSystemRoot(const char *prefix, const char *name, char *out, uint32_t capacity) {
  if (!exists(name)) return false;
  int n = std::snprintf(out, capacity + 1, "%s%s", prefix, name);
  return n > 0 && static_cast<uint32_t>(n) <= capacity;
}

// Candidate 3 on POSIX: the install directory stands where the system
// directory does; the stored path is the real one.
bool inInstallDirectory(const char *name, char *out, uint32_t capacity) {
  envInstallDir(g_sysGlobals);
  const char *dir = g_sysGlobals->installDir;
  if (!dir || !*dir || len(dir) + 1 + len(name) > capacity) return false;
  std::snprintf(out, capacity + 1, "%s/%s", dir, name);
  return exists(out);
}

// Candidate 4 on POSIX: the catalog the process is told to use (the
// message-file override or KVXMSGS), where it points.
bool inConfiguredCatalog(char *out, uint32_t capacity) {
  const char *path = envVar(kEnvKvxMsgs);
  if (!path || !*path || len(path) > capacity) return false;
  txtCopyN(out, path, capacity);
  return exists(out);
}

bool inSearchPath(const char *name, char *out, uint32_t capacity) {
  out[0] = 0;
  osSearchEnv(name, envVarName(kEnvPath), out, capacity + 1);
  return out[0] != 0;
}

}  // namespace

EvtLayout evtLayoutInForce() {
  int layout = g_evt.hook.layoutOverride ? g_evt.hook.layoutOverride - 1 : osEventLayout();
  return static_cast<EvtLayout>(layout);
}

const EvtLayoutInfo &evtLayout() { return kLayouts[evtLayoutInForce()]; }

EvtLayout evtSetLayoutForTests(EvtLayout layout) {
  EvtLayout previous = evtLayoutInForce();
  g_evt.hook.layoutOverride = layout + 1;
  return previous;
}

bool evtLocateDll(const char *name, char *out, uint32_t capacity) {
  EvtLayout layout = evtLayoutInForce();
  bool found = inCurrentDirectory(name, out, capacity) || inProgramDirectory(name, out, capacity);
  if (!found && layout == kEvtLayoutWindows)
    found = inSystemRoot("%systemroot%\\", name, out, capacity) ||
            inSystemRoot("%systemroot%\\system\\", name, out, capacity);
  if (!found && layout == kEvtLayoutPosix)
    found = inInstallDirectory(name, out, capacity) || inConfiguredCatalog(out, capacity);
  if (!found) found = inSearchPath(name, out, capacity);
  if (!found) {
    out[0] = 0;
    evtReportFailure(kMsgEvtDllMissing, 0, name);
    // On Linux the message file is the catalog: when the catalog itself would
    // not open, its words said so, and these would say it again.
    if (layout == kEvtLayoutPosix && catOpenFailureTold()) return false;
    // In words that need no catalog: with a wrong DLC the catalog is missing too.
    const char *dlc = envVar(kEnvDlc);
    char dlcWords[kInstallDirMax + 16];
    if (dlc && *dlc) std::snprintf(dlcWords, sizeof dlcWords, "DLC=\"%s\"", dlc);
    else std::snprintf(dlcWords, sizeof dlcWords, "DLC is unset");
    if (layout == kEvtLayoutPosix)
      diagWords(
          "%s was found neither in the current directory, the program's, the install directory %s "
          "(%s), KVXMSGS nor along PATH; events are reported without it",
          name, g_sysGlobals->installDir ? g_sysGlobals->installDir : "", dlcWords);
    else
      diagWords(
          "%s was found neither in the current directory, the program's, %%systemroot%% nor along "
          "PATH (%s); events are reported without it",
          name, dlcWords);
  }
  return found;
}

}  // namespace kvx
