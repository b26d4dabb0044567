// The console stream in place: one pointer, read for every console line. It
// stays with the process (a caller that swaps it puts the old one back), so
// it is not part of any record the tests reset.
#include "fs/console.h"

#include "os/os.h"

namespace kvx {
namespace {
const ConsoleStream *g_console = nullptr;   // null: the platform's standard output
}  // namespace

const ConsoleStream *fsSetConsole(const ConsoleStream *stream) {
  const ConsoleStream *old = g_console;
  g_console = stream;
  return old;
}

int fsConsoleType() { return g_console ? g_console->type() : osStdoutType(); }
int32_t fsConsoleWrite(const void *buf, uint32_t n) { return g_console ? g_console->write(buf, n) : osStdoutWrite(buf, n); }

}  // namespace kvx
