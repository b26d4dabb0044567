// The exports: the library's only entry points and the only code here that
// includes kvxlog.h. Each one takes the process lock around one internal
// entry, so every export is atomic with respect to every other; nothing
// inside the library calls them (its own messages go through diag). A null
// pointer argument is an empty text, or, for a buffer, nowhere to write: the
// internal entries never see one. The layer's start-up is here too, beside
// the msgn it hands on.
#include "kvxlog.h"

#include <cstdarg>

#include "api/api.h"
#include "async/async.h"
#include "catalog/catalog.h"
#include "core/core.h"
#include "evt/context.h"
#include "evt/evt.h"
#include "fs/console.h"
#include "msg/context.h"
#include "msg/format.h"
#include "msg/msg.h"
#include "os/os.h"

using namespace kvx;

namespace {

// Held for the life of one export; re-entrant, so a hook that calls back into
// an export on the same thread keeps working.
struct ProcessLock {
  ProcessLock() { osLockProcess(); }
  ~ProcessLock() { osUnlockProcess(); }
  ProcessLock(const ProcessLock &) = delete;
  ProcessLock &operator=(const ProcessLock &) = delete;
};

// Cancellation held off for the whole export (osHoldCancel), so a thread
// cancelled inside one never leaves the lock, the console queue or a line half
// done. Declared first, it is restored last, after every lock is given back;
// its destructor may throw, because the restore is where a pending
// cancellation unwinds the thread out of the export into the caller.
struct CancelHold {
  int previous = osHoldCancel();
  ~CancelHold() noexcept(false) { osRestoreCancel(previous); }
  CancelHold() = default;
  CancelHold(const CancelHold &) = delete;
  CancelHold &operator=(const CancelHold &) = delete;
};

const char *orEmpty(const char *s) { return s ? s : ""; }

// The same for the exports that write their message (msgd, msgt, msgn): the
// console lines they route are written after the lock is given back, joined
// with other threads' lines, and before the export returns.
struct OutputLock {
  OutputLock() { fsLinesLock(); }
  ~OutputLock() { fsLinesUnlock(); }
  OutputLock(const OutputLock &) = delete;
  OutputLock &operator=(const OutputLock &) = delete;
};

}  // namespace

// A host that attaches a message-function sink is handed msgn itself: set
// before the core starts, so even a catalog opened during start-up hands it on.
void kvx::apiStartup() {
  g_msg.publicEntry = reinterpret_cast<void *>(&msgn);
  coreStartup();
}

// No lock: at exit a thread that died holding it would never give it back.
void kvx::apiShutdown(bool writerGone) { asyncShutdown(writerGone); }

extern "C" {

// msgd and msgt format before they take the lock: the formatter reads nothing
// another thread changes, so only the routing is serialised.
int KVX_CALL msgd(const char *format, ...) {
  CancelHold hold;
  char out[kMsgLiteralBuffer];
  va_list ap;
  va_start(ap, format);
  uint32_t flags = msgFormat(out, format, &ap);
  va_end(ap);
  OutputLock lock;
  return msgOutputFormatted(out, flags);
}

// msgb takes no lock and holds no cancellation of its own: it reads no shared
// state but the open-file tables of %n, which the formatter reads under the
// lock with cancellation held off, and writes only the caller's buffer and
// its own thread's words, so a thread cancelled inside it leaves nothing held.
unsigned KVX_CALL msgb(char *out, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  char discarded[kMsgBuffer];  // no buffer: the text is formatted and dropped
  uint32_t flags = msgFormat(out ? out : discarded, format, &ap);
  va_end(ap);
  return flags;
}

int KVX_CALL msgt(const char *format, ...) {
  CancelHold hold;
  char out[kMsgBuffer];
  va_list ap;
  va_start(ap, format);
  uint32_t flags = msgFormat(out, format, &ap);
  va_end(ap);
  OutputLock lock;
  return msgOutputUnrecordedFormatted(out, flags);
}

int KVX_CALL msgn(int number, ...) {
  CancelHold hold;
  OutputLock lock;
  va_list ap;
  va_start(ap, number);
  int r = msgNumberOutputV(number, &ap);
  va_end(ap);
  return r;
}

// msgp takes the lock only when the text is not in the cache: a cached text
// is formatted as msgb formats, and the cache's lookup is safe without it.
char *KVX_CALL msgp(int, int number, char *out, ...) {
  CancelHold hold;
  va_list ap;
  va_start(ap, out);
  char discarded[kMsgBuffer];  // no buffer: the text is formatted and dropped
  char *to = out ? out : discarded;
  char *end = to;
  if (!msgNumberPrintCached(number, to, &ap, &end)) {
    ProcessLock lock;
    end = msgNumberPrintV(number, to, &ap);
  }
  va_end(ap);
  return out ? end : nullptr;
}

int KVX_CALL msgnb(int number, const char *base, ...) {
  CancelHold hold;
  OutputLock lock;
  va_list ap;
  va_start(ap, base);
  int r = msgNumberOutputBaseV(number, orEmpty(base), &ap);
  va_end(ap);
  return r;
}

char *KVX_CALL msgpb(int number, const char *base, char *out, ...) {
  CancelHold hold;
  va_list ap;
  va_start(ap, out);
  char discarded[kMsgBuffer];  // no buffer: the text is formatted and dropped
  char *to = out ? out : discarded;
  char *end = to;
  if (!msgNumberPrintCached(number, to, &ap, &end)) {
    ProcessLock lock;
    end = msgNumberPrintBaseV(number, orEmpty(base), to, &ap);
  }
  va_end(ap);
  return out ? end : nullptr;
}

void KVX_CALL msgClose(void) {
  CancelHold hold;
  ProcessLock lock;
  asyncFlush();
  catClose();
}

// The writer needs no lock, so the wait for it may hold the process lock:
// a line another thread queues meanwhile waits for the flush to end.
int KVX_CALL msgAsync(const char *mode) {
  CancelHold hold;
  ProcessLock lock;
  return asyncSetMode(orEmpty(mode));
}

void KVX_CALL msgFlush(void) {
  CancelHold hold;
  ProcessLock lock;
  asyncFlush();
}

void KVX_CALL ChkMsg(char *text) {
  CancelHold hold;
  ProcessLock lock;
  if (text) catCutNumberSuffix(text);
}

void KVX_CALL evtsetsrc(const char *source) {
  CancelHold hold;
  ProcessLock lock;
  evtSetSource(orEmpty(source));
}

char *KVX_CALL evtgetsrc(void) {
  CancelHold hold;
  ProcessLock lock;
  return evtSource();
}

int KVX_CALL evtlevel(const char *name) {
  CancelHold hold;
  ProcessLock lock;
  return evtSetLevel(orEmpty(name));
}

void KVX_CALL evtsetdlc(const char *directory) {
  CancelHold hold;
  ProcessLock lock;
  evtSetDlcOverride(orEmpty(directory));
}

void KVX_CALL evtsetkvxmsg(const char *path) {
  CancelHold hold;
  ProcessLock lock;
  evtSetMsgFileOverride(orEmpty(path));
}

void KVX_CALL evtsetlastmsg(const char *text) {
  CancelHold hold;
  ProcessLock lock;
  evtSetLastMessage(orEmpty(text));
}

void KVX_CALL evtlastmsg(char *destination) {
  CancelHold hold;
  ProcessLock lock;
  if (destination) evtCopyLastMessage(destination);
}

int KVX_CALL evtsetfield(const char *name, const char *value) {
  ProcessLock lock;
  return evtSetField(name, value);
}

void KVX_CALL evtclearfields(void) {
  ProcessLock lock;
  evtClearFields();
}

}  // extern "C"
