// Event-log settings and the event-log hook. The hook stores each message as
// the last message, filters it by flags and level, registers the event source
// once per process and reports one event record. It never reports a failure to
// its caller; failures go out as catalog messages, kept out of the event log.
#pragma once
#include <cstdint>

namespace kvx {

// Capacities of the settings, terminating NUL included.
constexpr uint32_t kEvtSourceSize = 128;
constexpr uint32_t kEvtDirSize = 256;
constexpr uint32_t kEvtLastSize = 512;
constexpr uint32_t kEvtNameSize = 255;  // the event source name and the key path
constexpr uint32_t kEvtDllSize = 256;   // a located message DLL

// Flags and event types the hook speaks.
constexpr uint32_t kEvtWarningFlag = 0x100;
constexpr uint32_t kEvtLogFlag = 0x2000;
constexpr uint32_t kEvtErrorFlag = 0x4000;
enum : uint16_t { kEvtTypeError = 1, kEvtTypeWarning = 2, kEvtTypeInformation = 4 };

// Set-up states.
enum : int { kEvtNotStarted = 0, kEvtLocating = 1, kEvtRegistering = 2, kEvtReady = 3 };

// The registry layout of an event source.
inline constexpr char kEvtKeyPrefix[] = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\";
inline constexpr char kEvtKeyClass[] = "KvxEventLogger";
constexpr uint32_t kEvtKeyAccess = 0xF003F;
enum : uint32_t { kRegExpandSz = 2, kRegDword = 4 };

const char *evtDlcOverride();      // the install-directory override ("" when none)
const char *evtMsgFileOverride();  // the message-file override ("" when none)
const char *evtLevelName();        // one of "none" "brief" "normal" "full"

void evtHook(uint32_t flags, int number, const char *text);

// The reporting operation: one event record with up to 25 strings; a single
// string gets " " as its second.
void evtReport(uint32_t id, uint16_t category, uint16_t type, const char *source, uint16_t count,
               const char *const *strings);

// Where the set-up stands, and what it found.
int evtSetupState();
const char *evtMessageDllPath();
const char *evtCategoryDllPath();

// How message DLLs are named and where they are looked for. The Windows form
// looks for "KVXMSGS.DLL" and "CATEGORY.DLL" and stores "%systemroot%" forms;
// the POSIX form looks for the compiled catalog, with the install directory in
// place of the system directory. Each platform builds with its own.
enum EvtLayout : int { kEvtLayoutWindows = 0, kEvtLayoutPosix = 1 };

// Failures the event-log code reports go through one place: by default msgn
// with (code, text), or (text) alone for the missing DLL message.
using EvtFailureSink = void (*)(int id, uint32_t code, const char *text);
void evtReportFailure(int id, uint32_t code, const char *text);

void evtResetForTests();                              // tests only: settings and set-up state as at load
EvtFailureSink evtSetFailureSinkForTests(EvtFailureSink sink);  // null: msgn; returns the previous
EvtLayout evtSetLayoutForTests(EvtLayout layout);     // returns the previous

}  // namespace kvx
