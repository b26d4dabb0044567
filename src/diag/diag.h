// The library's own messages: every module reports a failure through here,
// never through an export. A numbered message is fetched from the catalog and
// output as msgn would; a literal one is formatted and output as msgd would.
// Tests may put one capture in front of both.
#pragma once
#include <cstdarg>

namespace kvx {

int diagNumber(int number, ...);        // 0 routed, 1 dropped
int diagText(const char *format, ...);  // 0 routed, 1 dropped

// Sees every diagnostic first, with its arguments: number 0 and the format for
// a literal one, the number and a null format for a catalog one. Returns true
// when it took the message (nothing goes out).
using DiagCapture = bool (*)(int number, const char *format, va_list *args);
DiagCapture diagSetCaptureForTests(DiagCapture capture);  // null: none; returns the previous

}  // namespace kvx
