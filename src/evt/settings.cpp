// The event-log settings behind the seven evt exports: plain copies into fixed
// fields and a level that is always one of the library's four constants.
// A name or path longer than its field is refused, never cut: cut, it would
// name another source, directory or catalog. Nothing is written past a field.
#include "diag/diag.h"
#include "msg/context.h"
#include "evt/evt_internal.h"
#include "fs/env.h"
#include "txt/txt.h"

namespace kvx {
namespace {

void copyField(char *field, uint32_t size, const char *value) { txtCopyN(field, value, size - 1); }

// A name that does not fit is refused as evtlevel refuses a name it does not
// know: the setting stays as it was. There is no result to say so, so a
// diagnostic does. Returns whether the value was taken.
bool setName(char *field, uint32_t size, const char *value, const char *setter, const char *what) {
  int n = txtLength(value);
  if (static_cast<uint32_t>(n) < size) {
    copyField(field, size, value);
    return true;
  }
  diagText("%s: a %s of %i characters is refused (at most %i); the setting is unchanged", setter, what, n,
           static_cast<int>(size - 1));
  return false;
}

}  // namespace

const char *evtDlcOverride() { return g_evt.settings.dlc; }
const char *evtMsgFileOverride() { return g_evt.settings.kvxmsg; }
const char *evtLevelName() { return g_evt.settings.level; }

void evtSetSource(const char *source) {
  evtConfigChanged();  // a setting export: the destination variables are read at the next event
  setName(g_evt.settings.source, kEvtSourceSize, source, "evtsetsrc", "source name");
}

char *evtSource() { return g_evt.settings.source; }

int evtSetLevel(const char *name) {
  evtConfigChanged();
  static const char *const kLevels[] = {kEvtLevelFull, kEvtLevelNormal, kEvtLevelBrief, kEvtLevelNone};
  for (const char *level : kLevels) {
    if (txtCompareNoCase(name, level) == 0) {
      g_evt.settings.level = level;
      return 0;
    }
  }
  return 1;
}

void evtLevelFromEnvironment() {
  // A value that names no level is told by the settings check at start-up.
  if (const char *v = envVar(kEnvKvxLevel); v && *v) evtSetLevel(v);
}

void evtSetDlcOverride(const char *directory) {
  evtConfigChanged();
  if (!setName(g_evt.settings.dlc, kEvtDirSize, directory, "evtsetdlc", "directory")) return;
  // The next install-directory lookup starts afresh; the old copy stays in the pool.
  g_sysGlobals->installDir = nullptr;
}

void evtSetMsgFileOverride(const char *path) {
  evtConfigChanged();
  setName(g_evt.settings.kvxmsg, kEvtDirSize, path, "evtsetkvxmsg", "path");
}

// A text, not a name: the hook never passes more than 511 characters, and a
// longer text from a caller keeps its first 511.
void evtSetLastMessage(const char *text) { copyField(g_evt.settings.last, kEvtLastSize, text); }

void evtCopyLastMessage(char *destination) { txtCopyN(destination, g_evt.settings.last, kEvtLastSize - 1); }

}  // namespace kvx
