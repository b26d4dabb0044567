// The console stream in place: one pointer of the file layer's record, read
// for every console line. A caller that swaps it puts the old one back.
#include "fs/console.h"

#include "fs/fs_state.h"

#include "os/os.h"

namespace kvx {

const ConsoleStream *fsSetConsole(const ConsoleStream *stream) {
  const ConsoleStream *old = g_fs.console;
  g_fs.console = stream;
  return old;
}

int fsConsoleType() { return g_fs.console ? g_fs.console->type() : osStdoutType(); }
int32_t fsConsoleWrite(const void *buf, uint32_t n) { return g_fs.console ? g_fs.console->write(buf, n) : osStdoutWrite(buf, n); }

}  // namespace kvx
