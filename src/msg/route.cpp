// Output routing: the warning and level-9 filters, the nesting limit, the
// offers to the display-callback table in their fixed order, the capture and
// the recent-message rings, and the library's default writer. It allocates
// only the ring copies, and only when recording is on.
#include "msg/route.h"

#include <cstring>

#include "cc/cc.h"
#include "diag/msgids.h"
#include "fs/console.h"
#include "fs/file.h"
#include "fs/fs_state.h"
#include "msg/format.h"
#include "txt/txt.h"

namespace kvx {

namespace {

constexpr int kMaxRouteDepth = 10;  // a route entered at a deeper level outputs nothing

bool suppressed(int number) {
  if (!g_msg.suppressedWarnings || g_msg.suppressedCount < 1) return false;
  int i = fsSortedSearch(number, g_msg.suppressedWarnings, 1, g_msg.suppressedCount);
  return i >= 0 && i < g_msg.suppressedCount && g_msg.suppressedWarnings[i] == number;
}

// The attached display takes this message: its settings exist, it takes
// messages, and a warning does not bypass it.
bool displayTakes(const MsgContext *ctx, uint32_t f) {
  const DisplaySettings *s = ctx->display ? ctx->display->settings : nullptr;
  return s && (s->displayByte & 1) && !((f & kFlagWarning) && (s->warningByte & 4));
}

template <typename A, typename B>
bool sameEntry(A a, B b) {
  return reinterpret_cast<void (*)()>(a) == reinterpret_cast<void (*)()>(b);
}

// Steps 7 to 10: first offer, capture, display, writer with hook and
// secondary output.
void offer(MsgContext *ctx, uint32_t f, const char *text, int len, const char *end, int number) {
  DisplayCallbacks &s = ctx->slots;
  int32_t taken = 0;
  bool hooked = false;
  bool display = displayTakes(ctx, f);

  if (f & kFlagLog) {
    taken = s.intercept(g_sysGlobals, kFlagLog, text, len, end);
    if (taken == 0 && s.hook) {
      s.hook(f, number, text);
      hooked = true;
    }
  } else if (ctx->displayPresent == 0) {
    taken = 0;
  } else if (display) {
    s.displayWriter(text, len, number, f);
    taken = 0;
  } else {
    taken = s.intercept(g_sysGlobals, 0, text, len, end);
  }

  // The capture buffer keeps the first console message until its owner
  // empties it. The copy stops at the text's NUL: the text may be shorter
  // than the buffer.
  if (g_msg.display.capture && (f & kFlagConsole) && g_msg.display.capture[0] == 0) {
    txtCopyN(g_msg.display.capture, text, kMsgBuffer - 1);
    g_msg.display.capturedNumber = static_cast<uint32_t>(number);
  }

  if (!(f & kFlagsNoRecord) && display) {
    if ((f & kFlagConsole) || taken != 0) {
      s.displayWriter(text, len, number, f);
      if (!hooked && !(f & kFlagWarning) && s.hook && (ctx->display->settings->displayByte & 4))
        s.hook(f, number, text);
    }
    return;
  }

  if (taken == 0 && !(f & kFlagConsole)) return;
  if ((f & kFlagLog) && sameEntry(s.writer, s.intercept)) return;
  s.writer(g_sysGlobals, f, text, len, end, number);
  if (!hooked && s.hook) s.hook(f, number, text);
  if (ctx->secondaryWord != 0) {
    if (g_msg.outputOptions & kOutputMarkSecondary) f |= kFlagSecondary;
    s.secondary(ctx->secondaryWord, f, number, text);
  }
}

}  // namespace

namespace {

// The route once the context is found; the entries below find it once a message.
int routeIn(MsgContext *ctx, uint32_t f, const char *text, int number) {
  if (!text) text = "";
  int len = txtLength(text);
  const char *end = text + len + (g_noNewline ? 1 : 0);

  if (ctx->consoleStrip) f &= ~kFlagConsole;
  if ((f & kFlagWarning) && (ctx->warningsOff || suppressed(number))) return 1;
  if ((f & kFlagLevel9) && (g_msg.outputOptions & kOutputDropLevel9)) return 1;

  // Too deep: nothing is output, but the error handling still runs.
  if (ctx->routeDepth++ <= kMaxRouteDepth) offer(ctx, f, text, len, end, number);
  if (f & kFlagError) {
    ctx->slots.fatal(1, 0, 0);
    stubStop(f & kFlagStop, 2);
  }
  --ctx->routeDepth;
  return 0;
}

}  // namespace

int msgRoute(uint32_t f, const char *text, int number) {
  if (stubInterruptCheck(nullptr, nullptr) == -1) return 1;
  MsgContext *ctx = msgContext();
  if (!ctx) return 1;  // no context after a failed start-up: dropped
  return routeIn(ctx, f, text, number);
}

int msgRouteEntry(const char *text, uint32_t f, int number) {
  if (stubInterruptCheck(nullptr, nullptr) == -1) return -1;
  MsgContext *ctx = msgContext();
  if (!ctx) return 1;
  if (f & kFlagsNoRecord) return routeIn(ctx, f, text, number);

  const DisplayRecord *d = ctx->display;
  const DisplaySettings *s = d ? d->settings : nullptr;
  bool shown = s && s->displayByte != 0 && !((f & kFlagWarning) && (s->warningByte & 4));
  if (!shown && d && (d->history1 != 0 || d->history2 != 0)) msgRecord(number, text);

  int r = routeIn(ctx, f, text, number);
  stubDisplayStatus(number, (shown || r != 0) ? 1 : 0);
  return r;
}

void msgRecord(int number, const char *text) {
  MsgContext *ctx = msgContext();
  if (!ctx || msgIsVolatile(number) || g_msg.noRecord || !ctx->numberCursor) return;
  *ctx->numberCursor = static_cast<uint16_t>(number);
  if (++ctx->numberCursor == ctx->numberRing + kRingSize) ctx->numberCursor = ctx->numberRing;

  if (!ctx->textCursor) return;
  sysFree(*ctx->textCursor, kSrcDrmsg, __LINE__);
  *ctx->textCursor = nullptr;
  if (!text) text = "";
  size_t n = static_cast<size_t>(txtLength(text)) + 1;
  auto *copy = static_cast<char *>(sysAlloc(n, kSrcDrmsg, __LINE__));
  if (!copy) return;  // a null slot; the cursor stays
  std::memcpy(copy, text, n);
  *ctx->textCursor = copy;
  if (++ctx->textCursor == ctx->textRing + kRingSize) ctx->textCursor = ctx->textRing;
}

namespace {

// An information line to standard output, copied as it is into the console
// queue: the caller has checked that it fits with its line end.
void queueCopied(const char *text, uint32_t length) {
  char *line = fsLineBegin();
  std::memcpy(line, text, length);
  line[length] = g_noNewline ? ' ' : '\n';
  fsLineCommit(length + 1);
}

}  // namespace

// A plain line to standard output goes straight into the console queue:
// converted there when a console conversion is set, else copied (a text
// longer than a line is refused whole, the line still ended). A line the
// operator's settings send elsewhere or colour goes its own way, after every
// line queued before it.
int msgDefaultWriter(SysGlobals *, uint32_t f, const char *text, int length, const char *, int) {
  int kind = (f & kFlagError) ? kConsoleError : (f & kFlagWarning) ? kConsoleWarning : kConsoleInfo;
  const ConsoleSettings &s = fsConsoleSettings();
  if (fsConsoleTarget(s, kind) == kConsoleStdout && (kind == kConsoleInfo || !s.colour[0])) {
    // With no console conversion the text is the console's own: copied as it is.
    if (!g_msg.outputConversion && length > 0 && static_cast<uint32_t>(length) <= kConsoleLineMax - 1)
      return queueCopied(text, static_cast<uint32_t>(length)), 0;
    char *line = fsLineBegin();
    uint32_t n = 0;
    if (length > 0)
      ccConvert(line, kConsoleLineMax - 1, text, static_cast<uint32_t>(length), g_msg.outputConversion, &n);
    if (n > kConsoleLineMax - 1) n = kConsoleLineMax - 1;  // room for the line end
    line[n] = g_noNewline ? ' ' : '\n';
    fsLineCommit(n + 1);
    return 0;
  }
  char buf[kConsoleLineMax];
  uint32_t n = 0;
  // The engine counts the room in units of the destination, not in bytes.
  if (length > 0)
    ccConvert(buf, (sizeof buf - 1) / ccUnitSize(g_msg.outputConversion), text, static_cast<uint32_t>(length),
              g_msg.outputConversion, &n);
  if (n > sizeof buf - 1) n = sizeof buf - 1;
  buf[n] = g_noNewline ? ' ' : '\n';
  fsLinesFlush();
  fsConsoleLine(buf, n + 1, kind);
  return 0;
}

}  // namespace kvx

namespace kvx {

namespace {

// Whether every setting the route reads for an information line is at its
// default: no display, history or capture, no secondary output, the
// library's writer, no console conversion, and the operator's lines on
// standard output. Then such a line is the writer's copy and the hook.
bool plainSettings() {
  const MsgContext *ctx = msgContext();
  if (!ctx || ctx->consoleStrip || ctx->displayPresent != 0 || ctx->secondaryWord != 0) return false;
  if (!sameEntry(ctx->slots.writer, msgDefaultWriter) || g_msg.outputConversion || g_msg.display.capture) return false;
  const DisplayRecord *d = ctx->display;
  if (d && (d->settings || d->history1 != 0 || d->history2 != 0)) return false;
  return fsConsoleSettings().where == kConsoleStdout;
}

}  // namespace

bool msgPlainLine(const char *text, uint32_t flags, int number, bool entry) {
  // The library's own lines go where KVX_DIAGNOSTICS says: routed, as is
  // any line that is not information for the console alone.
  if ((flags & ~(kFlagO | kFlagMsgt)) != kFlagConsole || fsOwnLine()) return false;
  int &plain = g_fs.consoleSettings.plain;
  if (plain != kPlainYes) {
    if (plain == kPlainNo) return false;
    plain = plainSettings() ? kPlainYes : kPlainNo;
    if (plain == kPlainNo) return false;
  }
  uint32_t length = static_cast<uint32_t>(txtLength(text));
  if (length == 0 || length > kConsoleLineMax - 1 || stubInterruptCheck(nullptr, nullptr) == -1) return false;
  MsgContext *ctx = msgContext();
  if (!ctx || ctx->routeDepth > kMaxRouteDepth) return false;
  ++ctx->routeDepth;
  queueCopied(text, length);
  if (ctx->slots.hook) ctx->slots.hook(flags, number, text);
  --ctx->routeDepth;
  if (entry) stubDisplayStatus(number, 0);
  return true;
}

int msgRouteLine(const char *text, uint32_t flags, int number) {
  return msgPlainLine(text, flags, number, true) ? 0 : msgRouteEntry(text, flags, number);
}

}  // namespace kvx
