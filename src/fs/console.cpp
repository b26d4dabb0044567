// The console stream in place and the operator's settings for it, both in
// the file layer's record: the settings are read from the environment at the
// first line and again only when a stream is put in place, so a line pays one
// test for them. A caller that swaps the stream puts the old one back.
// In front of standard output, the line queue: lines are queued under the
// process lock, so their order is the order the exports ran in; one thread
// at a time (the leader) takes the whole queue and writes it with one call,
// without the lock, while the others queue the next lines. A thread whose
// line went out with another's sleeps until that write ends.
#include "fs/console.h"

#include <atomic>
#include <cstring>

#include "async/async.h"
#include "fs/env.h"
#include "fs/file.h"
#include "fs/fs_state.h"
#include "os/os.h"
#include "txt/txt.h"

namespace kvx {
namespace {

using Batch = FsLineBatch;
constexpr uint32_t kBatchBytes = kFsBatchBytes;
constexpr int kBatchLines = kFsBatchLines;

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

// KVX_DIAGNOSTICS: console (the default) keeps the library's own lines with
// the product's, except that KVX_CONSOLE=split and stderr send them to
// standard error as warnings go; stderr and off send them there or nowhere.
int ownWhere(int where) {
  const char *v = envVar(kEnvDiagnostics);
  if (is(v, "off")) return kConsoleOff;
  if (is(v, "stderr") || where == kConsoleStderr || where == kConsoleSplit) return kConsoleStderr;
  return where;
}

KVX_THREAD_WORD int t_own = 0;  // fsOwnLinesBegin calls not yet ended on this thread

void readSettings() {
  ConsoleSettings &s = g_fs.consoleSettings;
  s.where = whereOf(envVar(kEnvKvxConsole));
  s.own = ownWhere(s.where);
  bool split = s.where == kConsoleSplit;
  s.colour[0] = (s.where == kConsoleStdout || split) && colourFor(streamTerminal, 1);
  s.colour[1] = (s.where == kConsoleStderr || split || s.own == kConsoleStderr) && colourFor(osTerminal, 2);
  s.read = true;
}

// The stream in place (g_fs.console) is read by a leader without the lock.
std::atomic_ref<const ConsoleStream *> console() { return std::atomic_ref<const ConsoleStream *>(g_fs.console); }

KVX_THREAD_WORD int t_held = 0;          // output exports this thread is inside
KVX_THREAD_WORD uint32_t t_ticket = 0;   // the last line this thread queued
KVX_THREAD_WORD bool t_pending = false;  // a line queued inside the output export is not yet written
KVX_THREAD_WORD bool t_leading = false;  // this thread took a batch and has not finished writing it
// From a line's start until it is written: a line begun meanwhile on this
// thread (a signal handler's, or a hook's inside the export) is written at
// once from its own buffer, never into the batch the first one is in.
KVX_THREAD_WORD int t_busy = 0;
KVX_THREAD_WORD bool t_direct = false;
KVX_THREAD_WORD char t_scratch[kConsoleLineMax];

bool reached(uint32_t written, uint32_t ticket) { return static_cast<int32_t>(written - ticket) >= 0; }

// A child after fork() has only the forking thread: the other threads'
// lines are the parent's to write, and a leader that was writing is gone.
void forgetParentLines() {
  if (g_fs.lines.forks == osForkCount()) return;
  g_fs.lines.forks = osForkCount();
  for (Batch &b : g_fs.lines.batches) b.used = 0, b.lines = 0;
  g_fs.lines.writing.store(false);
  g_fs.lines.written.store(g_fs.lines.queued);
}

// Under the process lock: the filling batch for this thread to write, or
// null when a leader is writing or nothing is queued.
Batch *takeBatch() {
  forgetParentLines();
  Batch &b = g_fs.lines.batches[g_fs.lines.filling];
  if (g_fs.lines.writing.load() || b.lines == 0) return nullptr;
  g_fs.lines.writing.store(true);
  t_leading = true;
  g_fs.lines.filling ^= 1;
  return &b;
}

// All lines at once; a line the joined write did not reach goes alone, as a
// single line always does (with its fallback when standard output cannot
// take it). The batch is emptied for its next use.
void writeLines(Batch *b) {
  uint32_t done = 0;
  if (b->lines > 1 && (osStdoutWriteFirst() || fsStdoutTypeWritten(fsConsoleType()))) {
    int32_t w = fsConsoleWrite(b->bytes, b->used);
    if (w > 0) done = static_cast<uint32_t>(w);
  }
  uint32_t start = 0;
  for (int i = 0; i < b->lines; ++i) {
    if (start >= done) fsStdoutWrite(b->bytes + start, b->ends[i] - start);
    start = b->ends[i];
  }
  b->used = 0;
  b->lines = 0;
}

// The leader's write of the batch it took, then the wake-up of the threads
// whose lines were in it.
void writeBatch(Batch *b) {
  uint32_t last = b->last;
  writeLines(b);
  g_fs.lines.written.store(last);
  g_fs.lines.writing.store(false);
  t_leading = false;
  g_fs.lines.rounds.fetch_add(1);
  if (g_fs.lines.sleepers.load() > 0) osWakeWord(&g_fs.lines.rounds);
}

// Returns once every line up to ticket is written: writing them when no
// leader is, else sleeping until the leader's write ends. Safe with or
// without the process lock held: a leader never waits for it.
// lockedByCaller: the caller holds the process lock on purpose (a full
// batch); otherwise a lock still held here is that of an export a signal
// handler interrupted.
void writeUpTo(uint32_t ticket, bool lockedByCaller = false) {
  if (g_fs.lines.forks != osForkCount()) {
    osLockProcess();
    forgetParentLines();
    osUnlockProcess();
  }
  for (;;) {
    // A signal handler on this thread may have queued a later line: it is
    // written too, since the handler could not wait for it (below).
    if (!reached(ticket, t_ticket)) ticket = t_ticket;
    uint32_t round = g_fs.lines.rounds.load();
    if (reached(g_fs.lines.written.load(), ticket)) return;
    if (g_fs.lines.writing.load()) {
      // The write under way is this thread's own, interrupted by a signal
      // handler that logs, or this thread still holds the lock for the
      // export the handler interrupted (a leader's handler may be waiting
      // for it): waiting would never end. The handler's line goes out when
      // the interrupted code carries on.
      if (t_leading || (!lockedByCaller && osProcessLockHeld())) return;
      g_fs.lines.sleepers.fetch_add(1);
      osSleepWhileWord(&g_fs.lines.rounds, round);
      g_fs.lines.sleepers.fetch_sub(1);
      continue;
    }
    osLockProcess();
    Batch *b = takeBatch();
    bool idle = !b && !g_fs.lines.writing.load();  // nothing queued, nobody writing: all is out
    osUnlockProcess();
    if (idle) return;
    if (b) writeBatch(b);
  }
}

// Gives the lock back with unlock and writes this thread's lines: the batch
// is taken while the lock is still held, so the common case costs no second
// round on the lock.
void unlockAndWrite(void (*unlock)()) {
  Batch *b = reached(g_fs.lines.written.load(), t_ticket) ? nullptr : takeBatch();
  unlock();
  if (b) writeBatch(b);
  writeUpTo(t_ticket);
}

// A line with no other thread at the lock and no leader writing, written
// before the lock is given back: no leader can start meanwhile (taking a
// batch needs the lock), and nobody sleeps on a write that no leader makes,
// so there is nobody to wake. held: the lock is the export's, kept.
void writeNow(bool held) {
  Batch &b = g_fs.lines.batches[g_fs.lines.filling];
  uint32_t last = b.last;
  writeLines(&b);
  g_fs.lines.written.store(last, std::memory_order_release);
  if (!held) osUnlockProcess();
}

void writeStderr(const char *p, uint32_t n) {
  if (asyncOn()) return asyncLine(p, n, kAsyncStderr);
  (void)osStderrWrite(p, n);
}
void writeStdout(const char *p, uint32_t n) {
  if (asyncOn()) return asyncLine(p, n, kAsyncStdout);
  fsStdoutWrite(p, n);
}

}  // namespace

const ConsoleStream *fsSetConsole(const ConsoleStream *stream) {
  fsLinesFlush();  // queued lines go where they were queued for
  osLockProcess();
  asyncFlush();
  const ConsoleStream *old = console().exchange(stream);
  fsConsoleReload();
  osUnlockProcess();
  return old;
}

int fsConsoleType() {
  const ConsoleStream *c = console().load(std::memory_order_relaxed);
  return c ? c->type() : osStdoutType();
}

int32_t fsConsoleWrite(const void *buf, uint32_t n) {
  const ConsoleStream *c = console().load(std::memory_order_relaxed);
  return c ? c->write(buf, n) : osStdoutWrite(buf, n);
}

void fsConsoleReload() {
  g_fs.consoleSettings.read = false;
  fsRoutingChanged();
}

void fsRoutingChanged() { g_fs.consoleSettings.plain = kPlainUnasked; }

const ConsoleSettings &fsConsoleSettings() {
  if (!g_fs.consoleSettings.read) readSettings();
  return g_fs.consoleSettings;
}

void fsOwnLinesBegin() { ++t_own; }
void fsOwnLinesEnd() { --t_own; }
bool fsOwnLine() { return t_own > 0; }

int fsConsoleTarget(const ConsoleSettings &s, int kind) {
  int where = t_own > 0 ? s.own : s.where;
  if (where == kConsoleSplit) return kind == kConsoleInfo ? kConsoleStdout : kConsoleStderr;
  return where;
}

void fsConsoleLine(const char *line, uint32_t n, int kind) {
  const ConsoleSettings &s = fsConsoleSettings();
  int target = fsConsoleTarget(s, kind);
  if (target == kConsoleOff || n == 0) return;
  bool toStderr = target == kConsoleStderr;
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

// Inside an output export (t_held) the export holds the lock for the whole
// line: a line takes it once, not once more around the queue.
char *fsLineBegin() {
  if (asyncOn()) return asyncLineBegin();  // queued for the writer by fsLineCommit
  if (t_held == 0) osLockProcess();        // given back by fsLineCommit
  if (t_busy > 0 && !t_direct) {
    t_direct = true;
    return t_scratch;
  }
  ++t_busy;
  forgetParentLines();
  Batch *b = &g_fs.lines.batches[g_fs.lines.filling];
  if (b->lines == kBatchLines || kBatchBytes - b->used < kConsoleLineMax) {
    writeUpTo(g_fs.lines.queued, true);  // full: everything queued goes out first, in order
    b = &g_fs.lines.batches[g_fs.lines.filling];
  }
  return b->bytes + b->used;
}

void fsLineCommit(uint32_t n) {
  if (asyncBuilding()) return asyncLineCommit(n);
  bool held = t_held > 0;
  if (t_direct) {
    t_direct = false;
    fsStdoutWrite(t_scratch, n < kConsoleLineMax ? n : kConsoleLineMax);
    if (!held) osUnlockProcess();
    return;
  }
  Batch &b = g_fs.lines.batches[g_fs.lines.filling];
  b.used += n < kConsoleLineMax ? n : kConsoleLineMax;
  b.ends[b.lines++] = b.used;
  b.last = t_ticket = ++g_fs.lines.queued;
  bool leader = g_fs.lines.writing.load();
  // Alone, the line is written now, before the routing goes on to the hook;
  // with other threads at the lock, or a leader still writing, after the
  // lock is given back, so they route their lines while it is written.
  if (held && (leader || g_fs.lines.inside.load(std::memory_order_relaxed) > 1)) {
    t_pending = true;
    return;
  }
  if (leader) {
    unlockAndWrite(osUnlockProcess);  // after the leader's write
  } else {
    writeNow(held);
  }
  --t_busy;
}

void fsLinesLock() {
  if (t_held++ == 0) g_fs.lines.inside.fetch_add(1, std::memory_order_relaxed);
  osLockProcessForOutput();
}

void fsLinesUnlock() {
  if (--t_held > 0) {
    osUnlockProcessForOutput();
    return;
  }
  if (!t_pending) {
    osUnlockProcessForOutput();
  } else {
    t_pending = false;
    unlockAndWrite(osUnlockProcessForOutput);
    --t_busy;
  }
  g_fs.lines.inside.fetch_sub(1, std::memory_order_relaxed);
}

void fsLinesFlush() {
  osLockProcess();
  uint32_t queued = g_fs.lines.queued;
  osUnlockProcess();
  writeUpTo(queued);
}

}  // namespace kvx
