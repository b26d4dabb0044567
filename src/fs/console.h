// Where the library's console lines go: the platform's standard output, or a
// stream a caller puts in its place (the tool sends them to standard error
// while standard output carries converted bytes, and watches them otherwise);
// the operator's choice of stream and colour (KVX_CONSOLE, KVX_COLOR); and
// the queue that joins the lines of threads writing at once.
#pragma once
#include <cstdint>

namespace kvx {

struct ConsoleStream {
  int (*type)();                                  // kStdout* of where the lines go
  int32_t (*write)(const void *buf, uint32_t n);  // bytes written, or -1
  int (*terminal)();                              // kOsTerm* of where they go; null: no terminal
};

// Puts stream in place (null: the platform's standard output again) and
// returns the one it replaces, so the caller can put that one back. Lines
// still queued go to the stream they were queued for.
const ConsoleStream *fsSetConsole(const ConsoleStream *stream);
int fsConsoleType();
int32_t fsConsoleWrite(const void *buf, uint32_t n);

// What a console line is, for the stream and colour it gets.
enum ConsoleKind : int { kConsoleInfo = 0, kConsoleWarning = 1, kConsoleError = 2 };
enum ConsoleWhere : int { kConsoleStdout = 0, kConsoleStderr = 1, kConsoleSplit = 2, kConsoleOff = 3 };

// The operator's settings, read from the environment once: at the first line
// and again whenever a stream is put in place or fsConsoleReload is called.
struct ConsoleSettings {
  bool read;       // false: read them before the next line
  int where;       // kConsole* of KVX_CONSOLE
  bool colour[2];  // the standard output stream in place, standard error: escapes wanted
  int own;         // kConsole* where the library's own lines go (KVX_DIAGNOSTICS, KVX_CONSOLE)
  int plain;       // kPlain*: whether an information line may skip the routing's decisions
};
// The routing asks once whether every setting it reads is at its default
// (msg/route.cpp) and keeps the answer in ConsoleSettings::plain, under the
// process lock; whoever changes such a setting calls fsRoutingChanged, and
// the next line asks again. Putting a stream in place and fsConsoleReload do.
enum ConsolePlain : int { kPlainUnasked = 0, kPlainYes = 1, kPlainNo = 2 };
void fsRoutingChanged();
// The library's own lines (its diagnostics and replacement texts) are those
// routed on this thread between fsOwnLinesBegin and fsOwnLinesEnd (nested
// pairs count): they go where ConsoleSettings::own says.
void fsOwnLinesBegin();
void fsOwnLinesEnd();
bool fsOwnLine();
// Where a line of this kind goes now: kConsoleStdout, kConsoleStderr or kConsoleOff.
int fsConsoleTarget(const ConsoleSettings &s, int kind);

// Writes one console line (its end included in n) where the settings send
// it, coloured where they say; a line with nowhere to go is dropped.
void fsConsoleLine(const char *line, uint32_t n, int kind);
void fsConsoleReload();
const ConsoleSettings &fsConsoleSettings();  // read first when not yet read

// A console line is at most this long, its line end included.
constexpr uint32_t kConsoleLineMax = 1536;

// One console line, in two steps: fsLineBegin gives room for kConsoleLineMax
// bytes at the end of the queue, fsLineCommit queues the n bytes written
// there. Lines go out in the order they are committed, each whole, joined
// into one write with the lines of other threads committed while a write is
// under way. A line is written before fsLineCommit returns, unless its
// thread is inside fsLinesLock: then before the outermost fsLinesUnlock
// returns. Outside fsLinesLock, fsLineBegin takes the process lock and
// fsLineCommit gives it back; inside, the lock is the export's, held already.
char *fsLineBegin();
void fsLineCommit(uint32_t n);
// The output exports' lock: osLockProcessForOutput, and lines held until
// fsLinesUnlock has given the lock back and written them.
void fsLinesLock();
void fsLinesUnlock();
void fsLinesFlush();  // every line queued so far written, before a line that bypasses the queue

}  // namespace kvx
