// The diagnostic entry: the capture first (tests), then the catalog or the
// literal-format path, the same ones the exports use. Both paths live above
// this layer, so start-up hands them in; nothing here includes them.
#include "diag/diag.h"

namespace kvx {
namespace {

// True when the capture took the message; it reads a copy of the arguments.
bool captured(int number, const char *format, va_list *args) {
  if (!g_diag.capture) return false;
  va_list copy;
  va_copy(copy, *args);
  bool took = g_diag.capture(number, format, &copy);
  va_end(copy);
  return took;
}

}  // namespace

constinit DiagState g_diag = {nullptr, nullptr, nullptr, {}};

int diagNumber(int number, ...) {
  va_list ap;
  va_start(ap, number);
  int r = captured(number, nullptr, &ap) ? 0 : g_diag.number ? g_diag.number(number, &ap) : 1;
  va_end(ap);
  return r;
}

int diagText(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = captured(0, format, &ap) ? 0 : g_diag.text ? g_diag.text(format, &ap) : 1;
  va_end(ap);
  return r;
}

DiagCapture diagSetCaptureForTests(DiagCapture capture) {
  DiagCapture previous = g_diag.capture;
  g_diag.capture = capture;
  return previous;
}

void diagInstall(DiagNumberFn number, DiagTextFn text) {
  g_diag.number = number;
  g_diag.text = text;
}

}  // namespace kvx
