// The diagnostic entry: the capture first (tests), then the catalog or the
// literal-format path, the same ones the exports use.
#include "diag/diag.h"

#include "catalog/catalog.h"
#include "msg/msg.h"

namespace kvx {
namespace {

constinit DiagCapture g_capture = nullptr;

// True when the capture took the message; it reads a copy of the arguments.
bool captured(int number, const char *format, va_list *args) {
  if (!g_capture) return false;
  va_list copy;
  va_copy(copy, *args);
  bool took = g_capture(number, format, &copy);
  va_end(copy);
  return took;
}

}  // namespace

int diagNumber(int number, ...) {
  va_list ap;
  va_start(ap, number);
  int r = captured(number, nullptr, &ap) ? 0 : catOutputV(number, &ap);
  va_end(ap);
  return r;
}

int diagText(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = captured(0, format, &ap) ? 0 : msgOutputV(format, &ap);
  va_end(ap);
  return r;
}

DiagCapture diagSetCaptureForTests(DiagCapture capture) {
  DiagCapture previous = g_capture;
  g_capture = capture;
  return previous;
}

}  // namespace kvx
