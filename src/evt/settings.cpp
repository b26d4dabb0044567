// The event-log settings behind the seven evt exports: plain copies into fixed
// fields and a level that is always one of the library's four constants.
// A value longer than its field is cut to fit; nothing is written past a field.
#include "msg/context.h"
#include "evt/evt.h"
#include "txt/txt.h"

namespace kvx {
namespace {

const char kLevelFull[] = "full";
const char kLevelNormal[] = "normal";
const char kLevelBrief[] = "brief";
const char kLevelNone[] = "none";

// The process's settings, all empty at load.
struct EvtSettings {
  char source[kEvtSourceSize];   // event source name
  char dlc[kEvtDirSize];         // install-directory override
  char kvxmsg[kEvtDirSize];      // message-file override
  char last[kEvtLastSize];       // last message
  const char *level;             // one of the four constants
};
constinit EvtSettings g_settings = {{}, {}, {}, {}, kLevelNormal};

void copyField(char *field, uint32_t size, const char *value) { txtCopyN(field, value, size - 1); }

}  // namespace

const char *evtDlcOverride() { return g_settings.dlc; }
const char *evtMsgFileOverride() { return g_settings.kvxmsg; }
const char *evtLevelName() { return g_settings.level; }

void evtSettingsReset() { g_settings = EvtSettings{{}, {}, {}, {}, kLevelNormal}; }

void evtSetSource(const char *source) { copyField(g_settings.source, kEvtSourceSize, source); }

char *evtSource() { return g_settings.source; }

int evtSetLevel(const char *name) {
  static const char *const kLevels[] = {kLevelFull, kLevelNormal, kLevelBrief, kLevelNone};
  for (const char *level : kLevels) {
    if (txtCompareNoCase(name, level) == 0) {
      g_settings.level = level;
      return 0;
    }
  }
  return 1;
}

void evtSetDlcOverride(const char *directory) {
  copyField(g_settings.dlc, kEvtDirSize, directory);
  // The next install-directory lookup starts afresh; the old copy stays in the pool.
  g_sysGlobals->installDir = nullptr;
}

void evtSetMsgFileOverride(const char *path) { copyField(g_settings.kvxmsg, kEvtDirSize, path); }

void evtSetLastMessage(const char *text) { copyField(g_settings.last, kEvtLastSize, text); }

void evtCopyLastMessage(char *destination) { txtCopyN(destination, g_settings.last, kEvtLastSize - 1); }

}  // namespace kvx
