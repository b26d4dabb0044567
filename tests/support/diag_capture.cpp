// The event-log failure capture: takes the diagnostics numbered 5175-5194
// (the event-log code's own) and hands their arguments to the recorder.
#include "support/diag_capture.h"

#include <cstdarg>

#include "diag/diag.h"
#include "diag/msgids.h"

namespace kvx::test {
namespace {

EvtFailureRecorder g_recorder = nullptr;

bool takeEvtFailure(int number, const char *, va_list *args) {
  if (!g_recorder || number < kMsgEvtKeyCreate || number > kMsgEvtDllMissing) return false;
  uint32_t code = 0;
  if (number != kMsgEvtDllMissing) code = static_cast<uint32_t>(va_arg(*args, int));
  const char *text = va_arg(*args, const char *);
  g_recorder(number, code, text);
  return true;
}

}  // namespace

void captureEvtFailures(EvtFailureRecorder recorder) {
  g_recorder = recorder;
  diagSetCaptureForTests(recorder ? takeEvtFailure : nullptr);
}

}  // namespace kvx::test
