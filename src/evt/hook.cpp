// The event-log hook: stores every message as the last message, decides from
// its flags and the level whether and how it is reported, makes sure once per
// process that the message DLLs are found and the event source registered,
// and writes one event record. A set-up that failed is not retried, and
// stops no event: an unregistered source still reports. A failure to deliver
// is told once per cause, in the catalog's words and in plain ones; the events
// that fail after it are counted and the count told when events go through
// again or the process ends. Where the event goes is the sinks' business.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "msg/context.h"
#include "msg/fields.h"
#include "diag/diag.h"
#include "catalog/catalog.h"
#include "evt/context.h"
#include "evt/message_id.h"
#include "evt/evt_internal.h"
#include "evt/sink.h"
#include "diag/msgids.h"
#include "os/os.h"
#include "txt/txt.h"

namespace kvx {
namespace {

constexpr char kSourceSuffix[] = "KAVEX";

}  // namespace

constinit EvtState g_evt = kEvtAtLoad;

namespace {

// "KAVEX", or the caller's source, an underscore and "KAVEX".
void formSourceName(const char *source, char *out) {
  if (!*source) txtCopyN(out, kSourceSuffix, kEvtNameSize - 1);
  else std::snprintf(out, kEvtNameSize, "%s_%s", source, kSourceSuffix);
}

// The event type for these flags at this level, or 0 when not reported.
uint16_t eventType(uint32_t flags, const char *level) {
  if (flags & kFlagWarning) return kEvtTypeWarning;
  if (flags & kFlagError) return kEvtTypeError;
  if (((flags & kFlagLog) && level == kEvtLevelNormal) || level == kEvtLevelFull) return kEvtTypeInformation;
  return 0;
}

// The platform's registry where it has one (or a test's table); else the
// file-backed store of registry_store.cpp.
uint32_t createKey(const char *path, uint32_t access, OsHandle *key) {
  if (!osApi().regCreateKey) return evtStoreCreateKey(path, kEvtKeyClass, access, key);
  return osRegCreateKey(path, kEvtKeyClass, access, key);
}

uint32_t setValue(OsHandle key, const char *name, uint32_t type, const void *data, uint32_t len) {
  if (!osApi().regSetValue) return evtStoreSetValue(key, name, type, data, len);
  return osRegSetValue(key, name, type, data, len);
}

void closeKey(OsHandle key) {
  if (!osApi().regCloseKey) {
    evtStoreCloseKey(key);
    return;
  }
  osRegCloseKey(key);
}

uint32_t writeDword(OsHandle key, const char *name, uint32_t value) {
  return setValue(key, name, kRegDword, &value, sizeof value);
}

// Creates or opens the source's key and writes its three values, in order;
// the key is closed on every path. Returns the failing step's status, or 0.
uint32_t registerSource(const char *source) {
  char path[kEvtNameSize];
  std::snprintf(path, sizeof path, "%s%s", kEvtKeyPrefix, source);
  OsHandle key = 0;
  uint32_t status = createKey(path, kEvtKeyAccess, &key);
  if (status != 0) {
    // From major version 6 on, a refused key is expected for non-elevated
    // callers and is not worth a message.
    if (osMajorVersion() < 6) evtReportFailure(kMsgEvtKeyCreate, status, source);
    return status;
  }
  status = setValue(key, "EventMessageFile", kRegExpandSz, g_evt.hook.messageDll,
                    static_cast<uint32_t>(txtLength(g_evt.hook.messageDll)) + 1);
  if (status != 0) {
    evtReportFailure(kMsgEvtMessageFile, status, g_evt.hook.messageDll);
  } else {
    status = writeDword(key, "TypesSupported", 7);
    if (status == 0) status = writeDword(key, "ZRB", 16);
    if (status != 0) evtReportFailure(kMsgEvtValues, status, source);
  }
  closeKey(key);
  return status;
}

// Runs the first time a message passes the level test; a failure is final but
// stops no event.
void setupOnce(const char *source) {
  if (g_evt.hook.setupState != kEvtNotStarted) return;
  g_evt.hook.setupState = kEvtLocating;
  // Both are looked for, so one run names every missing file.
  const EvtLayoutInfo &layout = evtLayout();
  bool message = evtLocateDll(layout.messageDll, g_evt.hook.messageDll, kEvtDllSize - 1);
  // Where both are one file (the catalog on Linux), one miss is said once.
  bool same = !std::strcmp(layout.messageDll, layout.categoryDll);
  bool category = same ? message : evtLocateDll(layout.categoryDll, g_evt.hook.categoryDll, kEvtDllSize - 1);
  if (same) txtCopyN(g_evt.hook.categoryDll, g_evt.hook.messageDll, kEvtDllSize - 1);
  if (!message || !category) return;
  g_evt.hook.setupState = kEvtRegistering;
  if (registerSource(source) != 0) return;
  g_evt.hook.setupState = kEvtReady;
}

// The arguments the text named, where it is the text this thread formatted
// last, then the thread's context: their count.
uint16_t collectFields(const char *text, EvtField *out) {
  const MsgArgFields &a = g_argFields;
  uint16_t n = 0;
  if (a.count && a.out == text)
    for (; n < a.count; ++n) {
      const MsgArgField &f = a.f[n];
      out[n] = {
          a.format + f.nameAt, f.nameLength, text + f.start, static_cast<uint16_t>(f.end - f.start), f.number, false};
    }
  return static_cast<uint16_t>(n + evtContextFields(out + n, kEvtContextMax));
}

// A catalog message's identity, worked out again only when the base name or
// the number differs from the last event's.
const char *messageIdOf(const char *base, int number) {
  EvtHookState &h = g_evt.hook;
  if (number != h.idNumber || std::strcmp(base, h.idBase) != 0) {
    evtMessageId(base, number, h.messageId);
    txtCopyN(h.idBase, base, sizeof h.idBase - 1);
    h.idNumber = number;
  }
  return h.messageId;
}

// The level decides first, so a message that is not reported costs no copy.
void decideAndReport(uint32_t flags, int number, const char *text) {
  const char *level = evtLevelName();
  if (level == kEvtLevelNone || evtEventsOff()) return;
  uint16_t type = eventType(flags, level);
  if (type == 0) return;
  char source[kEvtSourceSize];
  txtCopyN(source, evtSource(), kEvtSourceSize - 1);
  char name[kEvtNameSize];
  formSourceName(source, name);
  setupOnce(name);
  // The message is the one string: the extra event text gives none. With
  // KVX_EVENT_LANGUAGE=base a translated message's event has its base text.
  if (g_eventText.shown == text && g_eventText.base) text = g_eventText.base;
  const char *strings[1] = {text};
  EvtEvent e;
  e.type = type;
  e.category = stubEventCategory();
  e.id = static_cast<uint32_t>(number);
  e.source = name;
  e.count = 1;
  e.strings = strings;
  EvtField fields[kMsgArgFieldsMax + kEvtContextMax];
  e.fieldCount = collectFields(text, fields);
  e.fields = fields;
  // The plain identifier: the caller's source alone; the library's own
  // events, which have none, keep theirs.
  if (*source && evtPlainIdentifier()) e.identifier = source;
  // A catalog message's identity: the same on every host and every run.
  char base[kCatBaseMax], messageName[kCatNameMax];
  if (number > 0 && catOrigin(number, base, messageName)) {
    e.messageId = messageIdOf(base, number);
    if (*messageName) e.name = messageName;
  }
  evtReport(e);
}

// The count of events the cause last told kept from the log, told once.
void tellUndelivered(const char *after) {
  if (g_evt.hook.failCount)
    diagWords("%llu event%s not delivered (%s)%s", static_cast<unsigned long long>(g_evt.hook.failCount),
              g_evt.hook.failCount == 1 ? " was" : "s were", g_evt.hook.failWhy, after);
  g_evt.hook.failId = 0;
  g_evt.hook.failCode = 0;
  g_evt.hook.failCount = 0;
  g_evt.hook.failWhy[0] = 0;
}

// No lock here: at exit (on Windows under the loader lock) a thread that
// died holding it would never give it back. The one event the failure was
// told with needs no second line.
void tellUndeliveredAtExit() {
  if (g_evt.hook.failCount > 1) tellUndelivered("");
}

// The first failure of an outage is told, the rest counted until an event
// is delivered again: a daemon that restarts may fail the next events with
// other causes (refused, then missing), and that is still one outage.
void failed(int id, uint32_t code, const char *source) {
  const char *why = g_evt.sink.why[0] ? g_evt.sink.why : "no reason given";
  if (g_evt.hook.failCount > 0) {
    ++g_evt.hook.failCount;
    return;
  }
  g_evt.hook.failId = id;
  g_evt.hook.failCode = code;
  txtCopyN(g_evt.hook.failWhy, why, sizeof g_evt.hook.failWhy - 1);
  g_evt.hook.failCount = 1;
  evtReportFailure(id, code, source);
  diagWords("%s; events are not delivered until this is mended", why);
}

}  // namespace

void evtReportFailure(int id, uint32_t code, const char *text) {
  if (id == kMsgEvtDllMissing) diagNumber(id, text);
  else diagNumber(id, static_cast<int>(code), text);
}

// The count is told at exit if nothing was delivered after the failure: the
// handler is set once, at start-up, and says nothing when nothing failed.
void evtStartup() {
  static bool set = false;  // start-up may run again (the reset tests)
  if (!set) set = std::atexit(tellUndeliveredAtExit) == 0;
}

void evtReport(const EvtEvent &e) {
  const char *source = e.source;
  EvtStatus status = evtWrite(e);
  if (!status.failed) {
    if (g_evt.hook.failId) tellUndelivered("; events are delivered again");
    return;
  }
  if (status.opening) failed(kMsgEvtOpen, status.code, source);
  else if (status.code != kErrLogFull)  // a log that does not keep up is not a message per event
    failed(kMsgEvtReport, status.code, source);
}

void evtHook(uint32_t flags, int number, const char *text) {
  // The hook's own failures go out as messages that reach the hook again:
  // they are turned away here. Callers hold the process lock, so one flag
  // serves every thread.
  if (g_evt.hook.inHook) return;
  g_evt.hook.inHook = true;
  evtSetLastMessage(text);
  decideAndReport(flags, number, text);
  g_evt.hook.inHook = false;
}

int evtSetupState() { return g_evt.hook.setupState; }
const char *evtMessageDllPath() { return g_evt.hook.messageDll; }
const char *evtCategoryDllPath() { return g_evt.hook.categoryDll; }

void evtResetForTests() {
  evtSinkClose();
  g_evt = kEvtAtLoad;
}

}  // namespace kvx
