// The message context: the display-callback table, the attached display, the
// nesting of routes and the recent-message rings, found by every message
// operation through the registry; the registry itself; and the process-wide
// words of the message code. The catalog keeps its own record (catalog.h).
#pragma once
#include <cstdarg>
#include <cstdint>

#include "diag/diag.h"
#include "fs/file.h"
#include "mem/pool.h"
#include "msg/format.h"
#include "os/os.h"

namespace kvx {

// Registry of process-wide records found by key.
struct RegistryRecord {
  RegistryRecord *next, *prev;          // the head's circular list
  RegistryRecord *procNext, *procPrev;  // every record of the process
  RegistryRecord **owner;               // the head it was created under
  int32_t key;                          // -1: serves every caller
  void (*cleanup)(void *);
  void *payload;  // follows the header
  uint32_t userWord;
};

void *registryCreate(const void *tmpl, RegistryRecord **head, void (*cleanup)(void *), uint32_t userWord,
                     uint32_t payloadSize);
void *registryFind(RegistryRecord **head);

// The display-callback table: nine slots with the contracts of the hooks.
using WriterFn = int (*)(SysGlobals *block, uint32_t flags, const char *text, int length, const char *end, int number);
using InterceptFn = int32_t (*)(SysGlobals *block, uint32_t logFlag, const char *text, int length, const char *end);
// The expander writes at out, never past limit, takes exactly the arguments
// its directive needs through args (the formatter's own list, so the caller
// sees it advanced) and returns the position after what it wrote.
using ExpanderFn = char *(*)(int letter, char *out, char *limit, va_list *args);
using UnusedFn = void (*)();
using DisplayWriterFn = void (*)(const char *text, int length, int number, uint32_t flags);
using StopFn = void (*)(uint32_t kind, int code);
using FatalFn = void (*)(int a, int b, int c);
using HookFn = void (*)(uint32_t flags, int number, const char *text);
using SecondaryFn = void (*)(uint32_t word, uint32_t flags, int number, const char *text);

struct DisplayCallbacks {
  WriterFn writer;                // 0: writes a routed message
  InterceptFn intercept;          // 1: 0 = took the message
  ExpanderFn expander;            // 2: %K and %k
  UnusedFn slot3;                 // 3: never called
  DisplayWriterFn displayWriter;  // 4: the attached display
  StopFn slot5;                   // 5: never called (the stop operation is installed here)
  FatalFn fatal;                  // 6: after an error-flagged message
  HookFn hook;                    // 7: the message hook (the event-log hook)
  SecondaryFn secondary;          // 8: secondary output
};

// The attached display, read by the routing; nothing in the library writes it.
struct DisplaySettings {
  uint8_t displayByte;  // bit 0: takes messages; bit 2: the hook also runs after it
  uint8_t warningByte;  // bit 2: warnings bypass the display
};
struct DisplayRecord {
  uint32_t capturedNumber = 0;
  DisplaySettings *settings = nullptr;  // null here
  uint32_t history1 = 0, history2 = 0;
  char *capture = nullptr;  // 512-byte capture buffer, null here
};

constexpr int kRingSize = 25;

struct MsgContext {
  DisplayCallbacks slots;
  DisplayRecord *display;   // attached display
  uint32_t displayPresent;  // a display takes messages without flags of their own
  void **msgFunctionSink;   // receives msgn's entry at catalog open when set
  uint32_t secondaryWord;   // nonzero: secondary output gets each written message
  uint32_t hostWord;
  uint16_t *numberCursor;  // next slot of the number ring; null until the first open
  int32_t routeDepth;      // nesting of routes
  uint8_t warningsOff;
  uint8_t consoleStrip;
  uint16_t numberRing[kRingSize];
  char **textCursor;  // next slot of the text ring; null until the first open
  char *textRing[kRingSize];
};

// The context template: the default display-callback table, everything
// else zero. Slot defaults, for tests and the create.
extern const MsgContext g_contextTemplate;
int32_t msgDefaultIntercept(SysGlobals *block, uint32_t logFlag, const char *text, int length, const char *end);
char *msgDefaultExpander(int letter, char *out, char *limit, va_list *args);

// Create the message context from the template with a caller's hooks:
// null slot entries keep the template's; attachment is five words or null.
struct Attachment {
  DisplayRecord *display;
  uint32_t displayPresent;
  void **msgFunctionSink;
  uint32_t secondaryWord;
  uint32_t hostWord;
};
int msgCreateContext(const DisplayCallbacks *slots, const Attachment *attach, uint32_t userWord);

// Process-wide words of the message code.
// Set by %M, cleared by every format, read by the routing of the same
// message: per thread, so that msgb, which formats without the process lock,
// never touches another thread's message between its format and its route.
extern KVX_THREAD_WORD uint16_t g_noNewline;

struct Conversion;  // a code-page conversion (cc/cc.h)

// The output options' bits (MsgState::outputOptions).
enum : uint32_t {
  kOutputMarkSecondary = 0x0008,  // the secondary output's messages carry kFlagSecondary
  kOutputDropLevel9 = 0x1000,     // level-9 messages are not output
};

// The message code's process state, beside the context it finds through the
// registry: its value at load is kMsgStateAtLoad.
struct MsgState {
  RegistryRecord *contextHead = nullptr;        // the message context's head
  RegistryRecord *processRecords = nullptr;     // current record of the list of every record
  DisplayRecord display;                        // the library's display record
  uint32_t outputOptions = 0;                   // kOutput* bits
  uint32_t noRecord = 0;                        // neither cache nor rings take messages
  Conversion *outputConversion = nullptr;       // console conversion; null: copied unchanged
  const int32_t *suppressedWarnings = nullptr;  // ascending message numbers; null here
  int32_t suppressedCount = 0;
  void *publicEntry = nullptr;  // msgn's entry, for a host's message-function sink (api start-up)
  StdFile stdFiles[kStdFiles] = {{0, "tty"},  {1, "tty"},  {-1, ".db"}, {-1, ".bi"}, {-1, "srt"}, {-1, "lbi"},
                                 {-1, "pge"}, {-1, "trp"}, {-1, "msg"}, {-1, ".lg"}, {-1, "bfc"}, {-1, "rcd"}};
};
inline constexpr MsgState kMsgStateAtLoad{};
extern constinit MsgState g_msg;

inline MsgContext *msgContext() { return static_cast<MsgContext *>(registryFind(&g_msg.contextHead)); }

}  // namespace kvx
