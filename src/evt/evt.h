// Event-log settings and the event-log hook. The hook stores each message as
// the last message, filters it by flags and level, registers the event source
// once per process and reports one event record. It never reports a failure to
// its caller; failures go out as catalog messages, kept out of the event log.
#pragma once
#include <cstdint>

#include "diag/msgflags.h"  // the flags the hook filters by
#include "evt/evt_types.h"
#include "os/os.h"

namespace kvx {

struct EvtEvent;  // evt/sink.h

// Capacities of the settings, terminating NUL included.
constexpr uint32_t kEvtSourceSize = 128;
constexpr uint32_t kEvtDirSize = 256;
constexpr uint32_t kEvtLastSize = 512;
constexpr uint32_t kEvtNameSize = 255;  // the event source name and the key path
constexpr uint32_t kEvtDllSize = 256;   // a located message DLL

// Set-up states.
enum : int { kEvtNotStarted = 0, kEvtLocating = 1, kEvtRegistering = 2, kEvtReady = 3 };

// The registry layout of an event source.
inline constexpr char kEvtKeyPrefix[] = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\";
inline constexpr char kEvtKeyClass[] = "KvxEventLogger";
constexpr uint32_t kEvtKeyAccess = 0xF003F;
enum : uint32_t { kRegExpandSz = 2, kRegDword = 4 };

// The settings behind the evt exports. A source name or path longer than its
// field is refused with a diagnostic (the setting is unchanged); a last
// message longer than 511 characters keeps its first 511.
void evtSetSource(const char *source);
char *evtSource();                  // the field itself
int evtSetLevel(const char *name);  // 0 when it is one of the four levels, else 1 (unchanged)
void evtSetDlcOverride(const char *directory);
void evtSetMsgFileOverride(const char *path);
void evtSetLastMessage(const char *text);
void evtCopyLastMessage(char *destination);  // destination holds 512 bytes

const char *evtDlcOverride();      // the install-directory override ("" when none)
const char *evtMsgFileOverride();  // the message-file override ("" when none)
const char *evtLevelName();        // one of "none" "brief" "normal" "full"
// Start-up: the level KVX_LEVEL names, where it names one; an evtlevel call
// later changes it as ever. A value that names none is told at the first
// message that reaches the hook (start-up itself outputs nothing).
void evtLevelFromEnvironment();

void evtHook(uint32_t flags, int number, const char *text);

// The reporting operation: one event record with up to 25 strings; a single
// string gets " " as its second.
void evtReport(const EvtEvent &e);

// Start-up: the count of undelivered events is told at exit (coreStartup).
void evtStartup();

// Where the set-up stands, and what it found.
int evtSetupState();
const char *evtMessageDllPath();
const char *evtCategoryDllPath();

// How message DLLs are named and where they are looked for: the platform's
// own layout (kOsLayout* of os/os.h) unless a test sets the other.
enum EvtLayout : int { kEvtLayoutWindows = kOsLayoutWindows, kEvtLayoutPosix = kOsLayoutPosix };

// Failures the event-log code reports go through one place: catalog message
// id with (code, text), or (text) alone for the missing DLL message.
void evtReportFailure(int id, uint32_t code, const char *text);

// The destination variables are read again at the next event, not up to a
// second later: setting exports and tests that change them call it.
void evtConfigChanged();
void evtResetForTests();                           // tests only: settings and set-up state as at load
EvtLayout evtSetLayoutForTests(EvtLayout layout);  // returns the previous

}  // namespace kvx
