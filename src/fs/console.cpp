// The console stream in place and the operator's settings for it, both in
// the file layer's record: the settings are read from the environment at the
// first line and again only when a stream is put in place, so a line pays one
// test for them. A caller that swaps the stream puts the old one back.
#include "fs/console.h"

#include <cstring>

#include "fs/env.h"
#include "fs/file.h"
#include "fs/fs_state.h"
#include "os/os.h"
#include "txt/txt.h"

namespace kvx {
namespace {

// Warnings yellow, errors red; the text between stays as it is.
constexpr char kColourWarning[] = "\x1b[33m";
constexpr char kColourError[] = "\x1b[31m";
constexpr char kColourEnd[] = "\x1b[0m";

bool is(const char *v, const char *word) { return v && txtCompareNoCase(v, word) == 0; }

int whereOf(const char *v) {
  if (is(v, "stderr")) return kConsoleStderr;
  if (is(v, "split")) return kConsoleSplit;
  if (is(v, "off")) return kConsoleOff;
  return kConsoleStdout;  // unset, empty or unknown: the standard place
}

// KVX_COLOR: always, never, or auto (a terminal, NO_COLOR unset or empty,
// TERM not dumb). The terminal is asked only when colour may be wanted: on
// Windows asking switches a console's virtual-terminal mode on.
bool colourFor(int (*terminal)(int), int stream) {
  const char *mode = envVar(kEnvKvxColor);
  if (is(mode, "never")) return false;
  bool always = is(mode, "always");
  const char *noColour = envVar(kEnvNoColor);
  if (!always && ((noColour && *noColour) || is(envVar(kEnvTerm), "dumb"))) return false;
  int term = terminal(stream);
  return term == kOsTermColour || (always && term == kOsTermNone);
}

int streamTerminal(int) {
  const ConsoleStream *c = g_fs.console;
  return c ? (c->terminal ? c->terminal() : kOsTermNone) : osTerminal(1);
}

void readSettings() {
  ConsoleSettings &s = g_fs.consoleSettings;
  s.where = whereOf(envVar(kEnvKvxConsole));
  bool split = s.where == kConsoleSplit;
  s.colour[0] = (s.where == kConsoleStdout || split) && colourFor(streamTerminal, 1);
  s.colour[1] = (s.where == kConsoleStderr || split) && colourFor(osTerminal, 2);
  s.read = true;
}

void writeStderr(const char *p, uint32_t n) { (void)osStderrWrite(p, n); }
void writeStdout(const char *p, uint32_t n) { fsStdoutWrite(p, n); }

}  // namespace

const ConsoleStream *fsSetConsole(const ConsoleStream *stream) {
  const ConsoleStream *old = g_fs.console;
  g_fs.console = stream;
  g_fs.consoleSettings.read = false;
  return old;
}

int fsConsoleType() { return g_fs.console ? g_fs.console->type() : osStdoutType(); }
int32_t fsConsoleWrite(const void *buf, uint32_t n) {
  return g_fs.console ? g_fs.console->write(buf, n) : osStdoutWrite(buf, n);
}

void fsConsoleReload() { g_fs.consoleSettings.read = false; }

const ConsoleSettings &fsConsoleSettings() {
  if (!g_fs.consoleSettings.read) readSettings();
  return g_fs.consoleSettings;
}

void fsConsoleLine(const char *line, uint32_t n, int kind) {
  const ConsoleSettings &s = fsConsoleSettings();
  if (s.where == kConsoleOff || n == 0) return;
  bool toStderr = s.where == kConsoleStderr || (s.where == kConsoleSplit && kind != kConsoleInfo);
  void (*put)(const char *, uint32_t) = toStderr ? writeStderr : writeStdout;
  if (kind == kConsoleInfo || !s.colour[toStderr ? 1 : 0]) return put(line, n);
  // One write: the colour around the text, the line end after it.
  char buf[1600];
  const char *start = kind == kConsoleError ? kColourError : kColourWarning;
  size_t a = std::strlen(start), z = sizeof kColourEnd - 1;
  if (n - 1 > sizeof buf - a - z - 1) return put(line, n);
  std::memcpy(buf, start, a);
  std::memcpy(buf + a, line, n - 1);
  std::memcpy(buf + a + n - 1, kColourEnd, z);
  buf[a + n - 1 + z] = line[n - 1];
  put(buf, static_cast<uint32_t>(a + n + z));
}

}  // namespace kvx
