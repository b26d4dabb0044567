// The library's own messages: every module reports a failure through here,
// never through an export. A numbered message is fetched from the catalog and
// output as msgn would; a literal one is formatted and output as msgd would,
// both through paths start-up installs, so any layer may include this header.
// Tests may put one capture in front of both. Also the stub set.
#pragma once
#include <cstdarg>
#include <cstdint>

namespace kvx {

int diagNumber(int number, ...);        // 0 routed, 1 dropped
int diagText(const char *format, ...);  // 0 routed, 1 dropped
// The words beside a diagnostic: one line on standard error, "kvxlog: " and
// the printf-formatted text (the setting, its value, the path, the system's
// reason), so a user needs no catalog to read what is wrong. Nothing under
// KVX_DIAGNOSTICS=off.
void diagWords(const char *format, ...);

// Sees every diagnostic first, with its arguments: number 0 and the format for
// a literal one, the number and a null format for a catalog one. Returns true
// when it took the message (nothing goes out).
using DiagCapture = bool (*)(int number, const char *format, va_list *args);
DiagCapture diagSetCaptureForTests(DiagCapture capture);  // null: none; returns the previous

// The two paths a diagnostic takes, above this layer: installed at start-up.
// Until then (and without them) a diagnostic is dropped.
using DiagNumberFn = int (*)(int number, va_list *args);
using DiagTextFn = int (*)(const char *format, va_list *args);
void diagInstall(DiagNumberFn number, DiagTextFn text);

// The stub set: operations of a wider runtime with fixed, trivial bodies,
// called from every layer (the stop after a fatal failure among them).
int stubInterruptCheck(void *a, void *b);            // 0: carry on
void stubStop(uint32_t kind, int code);              // nothing
void stubDisplayStatus(int number, int shown);       // nothing
int stubTraceCheck(int level, int a, int b, int c);  // 0: no tracing
void stubTraceEnd();
void stubLastResortWriter(const char *text, int length);  // drops the text
void stubCatalogOpened(int fd);
int stubExternalConverterOpen();                        // 0
uint16_t stubEventCategory();                           // 0
int stubExtraEventText(char *buf, int capacity);        // 0: no extra text
int stubMemberCheck(const char *name, int *a, int *b);  // 0

// What tests observe of the stub set.
struct StubCounts {
  int stops = 0;
  uint32_t lastStopKind = 0;
  int lastStopCode = 0;
  int displayStatus = 0;
  int lastResort = 0;
};

// The entry's process state: empty at load.
struct DiagState {
  DiagCapture capture = nullptr;  // tests: sees every diagnostic first
  DiagNumberFn number = nullptr;  // the catalog path (msgNumberOutputV), from start-up
  DiagTextFn text = nullptr;      // the literal-format path (msgOutputV), from start-up
  StubCounts stubs;               // what the stub set has been asked
};
extern constinit DiagState g_diag;

}  // namespace kvx
