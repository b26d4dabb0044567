// Where the library's console lines go: the platform's standard output, or a
// stream a caller puts in its place (the tool sends them to standard error
// while standard output carries converted bytes, and watches them otherwise).
#pragma once
#include <cstdint>

namespace kvx {

struct ConsoleStream {
  int (*type)();                                   // kStdout* of where the lines go
  int32_t (*write)(const void *buf, uint32_t n);   // bytes written, or -1
};

// Puts stream in place (null: the platform's standard output again) and
// returns the one it replaces, so the caller can put that one back.
const ConsoleStream *fsSetConsole(const ConsoleStream *stream);
int fsConsoleType();
int32_t fsConsoleWrite(const void *buf, uint32_t n);

}  // namespace kvx
