// The diagnostic entry: the capture first (tests), then the catalog or the
// literal-format path, the same ones the exports use. Both paths live above
// this layer, so start-up hands them in; nothing here includes them.
#include "diag/diag.h"

#include <cstdio>

#include "fs/console.h"
#include "fs/env.h"
#include "txt/txt.h"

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

constinit DiagState g_diag{};

// The library's own lines go where the operator sends them (KVX_DIAGNOSTICS).
int diagNumber(int number, ...) {
  va_list ap;
  va_start(ap, number);
  fsOwnLinesBegin();
  int r = captured(number, nullptr, &ap) ? 0 : g_diag.number ? g_diag.number(number, &ap) : 1;
  fsOwnLinesEnd();
  va_end(ap);
  return r;
}

int diagText(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  fsOwnLinesBegin();
  int r = captured(0, format, &ap) ? 0 : g_diag.text ? g_diag.text(format, &ap) : 1;
  fsOwnLinesEnd();
  va_end(ap);
  return r;
}

void diagWords(const char *format, ...) {
  // KVX_DIAGNOSTICS=off: the operator wants nothing of the library's own.
  if (const char *v = envVar(kEnvDiagnostics); v && txtCompareNoCase(v, "off") == 0) return;
  char line[1024] = "kvxlog: ";
  constexpr size_t kLead = sizeof "kvxlog: " - 1;
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(line + kLead, sizeof line - kLead - 1, format, ap);
  va_end(ap);
  if (n < 0) return;
  size_t len =
      kLead + (static_cast<size_t>(n) < sizeof line - kLead - 1 ? static_cast<size_t>(n) : sizeof line - kLead - 2);
  line[len++] = '\n';
  // One write, so the line is not split among other threads' output.
  std::fwrite(line, 1, len, stderr);
  std::fflush(stderr);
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
