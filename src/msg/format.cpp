// The message formatter: one pass of the directive language straight into the
// caller's 512-byte buffer, returning the message flags. It never allocates
// and no expansion (text, number, %T, %n name, catch-all) writes past the
// 511th character; the NUL and the two-byte severity tag stay inside the buffer.
#include "msg/format.h"

#include <cerrno>
#include <cstring>

#include "kvxlog_directives.h"
#include "catalog/directive.h"
#include "msg/context.h"
#include "msg/fields.h"
#include "fs/file.h"
#include "os/os.h"

namespace kvx {

// Per thread, so that msgb never touches another thread's message word.
KVX_THREAD_WORD uint16_t g_noNewline = 0;
KVX_THREAD_WORD MsgArgFields g_argFields = {};

// ---- number conversions: lowest digit first, then reversed in place ----

namespace {
inline int finish(char *out, char *p) {
  *p = 0;
  int n = static_cast<int>(p - out);
  for (char *a = out, *b = p - 1; a < b; ++a, --b) {
    char t = *a;
    *a = *b;
    *b = t;
  }
  return n;
}

inline char *digits32(char *p, uint32_t u) {
  do {
    *p++ = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u);
  return p;
}

inline char *digits64(char *p, uint64_t u) {
  // The high part with 64-bit division, the rest with the cheaper 32-bit one.
  while (u > 0xFFFFFFFFu) {
    *p++ = static_cast<char>('0' + u % 10);
    u /= 10;
  }
  return digits32(p, static_cast<uint32_t>(u));
}

inline char *hexDigits(char *p, uintmax_t v, const char *set) {
  *p++ = '0';
  *p++ = 'x';
  char *first = p;
  do {
    *p++ = set[v & 0xF];
    v >>= 4;
  } while (v);
  for (char *a = first, *b = p - 1; a < b; ++a, --b) {
    char t = *a;
    *a = *b;
    *b = t;
  }
  *p = 0;
  return p;
}
}  // namespace

int msgDecimal32(char *out, int32_t v) {
  uint32_t u = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  char *p = digits32(out, u);
  if (v < 0) *p++ = '-';
  return finish(out, p);
}

int msgDecimal16(char *out, uint32_t v) { return msgDecimal32(out, static_cast<int16_t>(v & 0xFFFF)); }

int msgDecimal64(char *out, int64_t v) {
  uint64_t u = v < 0 ? 0u - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  char *p = digits64(out, u);
  if (v < 0) *p++ = '-';
  return finish(out, p);
}

int msgUnsigned64(char *out, uint64_t v) { return finish(out, digits64(out, v)); }

// "0x%x" of the runtime, built here so that no unbounded print is involved.
int msgHex(char *out, uint32_t v) { return static_cast<int>(hexDigits(out, v, "0123456789abcdef") - out); }

int msgPointer(char *out, uintptr_t v) { return static_cast<int>(hexDigits(out, v, "0123456789ABCDEF") - out); }

// ---- the formatter ----

namespace {

constexpr int kLongestNumber = 24;  // every conversion's digits and NUL fit

// Characters that end a run of plain copying: 1 for NUL and newline (the end
// of a text), 2 for "%" (a directive in a format).
struct StopTable {
  unsigned char v[256];
  constexpr StopTable() : v{} {
    v[0] = 1;
    v[static_cast<unsigned char>('\n')] = 1;
    v[static_cast<unsigned char>('%')] = 2;
  }
};
constexpr StopTable kStop;

// Copy from *src up to a character whose stop class is in mask, or up to
// limit; returns the new output position, *src left on the stopper. Four
// characters a round: this loop is most of the formatter's time. A byte is
// read only after the one before it proved not to be the NUL.
inline char *copyRun(char *p, char *limit, const char **src, unsigned mask) {
  const unsigned char *s = reinterpret_cast<const unsigned char *>(*src);
  auto plain = [mask](unsigned char c) { return !(kStop.v[c] & mask); };
  size_t room = static_cast<size_t>(limit - p);
  for (;;) {
    size_t k = 0;
    if (room >= 4) {
      if (plain(s[0])) {
        p[0] = static_cast<char>(s[0]);
        k = 1;
        if (plain(s[1])) {
          p[1] = static_cast<char>(s[1]);
          k = 2;
          if (plain(s[2])) {
            p[2] = static_cast<char>(s[2]);
            k = 3;
            if (plain(s[3])) {
              p[3] = static_cast<char>(s[3]);
              k = 4;
            }
          }
        }
      }
      s += k;
      p += k;
      room -= k;
      if (k == 4) continue;
      break;
    }
    while (room && plain(*s)) {
      *p++ = static_cast<char>(*s++);
      --room;
    }
    break;
  }
  *src = reinterpret_cast<const char *>(s);
  return p;
}

// A conversion straight into the buffer when the longest result fits before
// the limit (its NUL then lands at most on the limit), else through a small
// scratch copy cut at the limit.
template <typename Conv, typename V>
inline char *putNumber(char *p, char *limit, Conv conv, V v) {
  if (limit - p >= kLongestNumber - 1) return p + conv(p, v);
  char tmp[kLongestNumber];
  int n = conv(tmp, v);
  int room = static_cast<int>(limit - p);
  if (n > room) n = room;
  std::memcpy(p, tmp, static_cast<size_t>(n));
  return p + n;
}

// A text that reached the limit ends with the marker "...", put at the start
// of the character the cut would split (a UTF-8 sequence is never halved):
// the same text then goes to every destination. Returns the new end.
constexpr char kCutMarker[] = "...";
char *markCut(char *out, char *limit) {
  char *q = limit - (sizeof kCutMarker - 1);
  while (q > out && (static_cast<unsigned char>(*q) & 0xC0) == 0x80) --q;
  std::memcpy(q, kCutMarker, sizeof kCutMarker - 1);
  return q + sizeof kCutMarker - 1;
}

// Copy a text argument up to its NUL or first newline, cut at the limit.
inline char *putText(char *p, char *limit, const char *s) {
  if (!s) return p;
  return copyRun(p, limit, &s, 1);
}

inline char *putParenName(char *p, char *limit, const char *name) {
  if (p >= limit) return p;
  *p++ = '(';
  p = putText(p, limit, name);
  if (p < limit) *p++ = ')';
  return p;
}

// %n: the number, then the name it was opened under, or its standard names.
char *putFileLocked(char *p, char *limit, uint32_t arg) {
  int fd = static_cast<int16_t>(arg & 0xFFFF);
  p = putNumber(p, limit, msgDecimal16, arg);
  if (const char *name = fsNameOf(fd)) {
    if (p >= limit) return p;
    *p++ = '(';
    while (p < limit && *name) *p++ = *name++;
    if (!*name && p < limit) *p++ = ')';
    return p;
  }
  if (fd == -1) return p;
  for (int i = kStdFiles - 1; i >= 0; --i)
    if (g_msg.stdFiles[i].fd == fd) p = putParenName(p, limit, g_msg.stdFiles[i].name);
  return p;
}

// The open-file tables change as files open and close: they are read under
// the process lock, which msgb does not otherwise take. msgb holds no
// cancellation of its own, so it is held off here while the lock is held;
// inside the other exports their own hold makes this one change nothing.
char *putFile(char *p, char *limit, uint32_t arg) {
  int held = osHoldCancel();
  osLockProcess();
  p = putFileLocked(p, limit, arg);
  osUnlockProcess();
  osRestoreCancel(held);  // may end a cancelled thread here, with nothing held
  return p;
}

// The switch below is the directive table (kvxlog_directives.h) spelled out
// for speed; these hold the two to each other, letter by letter.
constexpr bool groupTakes(const char *letters, directives::Arg arg) {
  for (; *letters; ++letters)
    if (directives::argOf(*letters) != arg || !directives::isDirective(*letters)) return false;
  return true;
}
static_assert(groupTakes("CFNs", directives::Arg::text) && groupTakes("Dil", directives::Arg::int32) &&
              groupTakes("bdt", directives::Arg::int16) && groupTakes("Xx", directives::Arg::hex32) &&
              groupTakes("c", directives::Arg::byte) && groupTakes("n", directives::Arg::file) &&
              groupTakes("p", directives::Arg::pointer) && groupTakes("J", directives::Arg::uint64) &&
              groupTakes("j", directives::Arg::int64) && groupTakes("Kk", directives::Arg::expander) &&
              groupTakes("%BEGgLMOTWr", directives::Arg::none));
static_assert(directives::kCount == 30, "a directive the switch lacks");
static_assert(directives::flagsOf('B') == (kFlagConsole | kFlagLog) &&
              directives::flagsOf('G') == (kFlagError | kFlagLog | kFlagConsole | kFlagStop) &&
              directives::flagsOf('g') == (kFlagError | kFlagLog | kFlagConsole) &&
              directives::flagsOf('L') == kFlagLog && directives::flagsOf('O') == kFlagO &&
              directives::flagsOf('W') == kFlagWarning);

// The arguments as the text reads them: in order straight from the list, or,
// once a directive carries a position ("%2$s"), all of them fetched first in
// position order, each as the class the text gives its position. A text that
// mixes the two, leaves a position unused or reads one position as two classes
// gets nothing for the directives that cannot be fed safely: they print
// nothing, and no argument is read as what it is not.
union ArgValue {
  const char *text;
  uint32_t word;
  uint64_t wide;
  uintptr_t pointer;
};

struct ArgReader {
  va_list *list;
  int mode;     // 0 nothing read yet, 1 in order, 2 by position
  int fetched;  // positions 1..fetched hold a value
  char kinds[kDirMaxPosition + 1];
  ArgValue values[kDirMaxPosition + 1];
};

inline ArgValue fetch(va_list *list, char kind) {
  ArgValue v{};
  switch (kind) {
    case kDirText: v.text = va_arg(*list, const char *); break;
    case kDirWide: v.wide = va_arg(*list, uint64_t); break;
#if UINTPTR_MAX == 0xFFFFFFFF
    case kDirPointer: v.pointer = static_cast<uintptr_t>(va_arg(*list, uint32_t)); break;
#else
    case kDirPointer: v.pointer = reinterpret_cast<uintptr_t>(va_arg(*list, void *)); break;
#endif
    default: v.word = va_arg(*list, unsigned); break;
  }
  return v;
}

// The positions of the whole format, then their values up to the first gap.
void fetchByPosition(ArgReader *r, const char *format) {
  r->mode = 2;
  std::memset(r->kinds, 0, sizeof r->kinds);
  // The walk the signature checks make: a position inside a note is no
  // argument, so a checked text never fetches more than it was checked for.
  dirForEachArgument(format, ~0ul, [r](const DirParsed &d) {
    if (d.position && !r->kinds[d.position]) r->kinds[d.position] = d.kind;
  });
  while (r->fetched < kDirMaxPosition && r->kinds[r->fetched + 1]) {
    ++r->fetched;
    r->values[r->fetched] = fetch(r->list, r->kinds[r->fetched]);
  }
}

// The value of the directive at a position; false when the text cannot be
// given one. Out of line: texts without positions never come here.
[[gnu::noinline]] bool takeAtPosition(ArgReader *r, const char *format, int position, char kind, ArgValue *v) {
  if (r->mode == 1) return false;
  if (r->mode == 0) fetchByPosition(r, format);
  if (position > r->fetched || r->kinds[position] != kind) return false;
  *v = r->values[position];
  return true;
}

// The value of the directive at position (0: the next in order). Inlined, so
// an in-order argument is one va_arg of the class the letter names.
inline bool takeArg(ArgReader *r, const char *format, int position, char kind, ArgValue *v) {
  if (position) return takeAtPosition(r, format, position, kind, v);
  if (r->mode == 2) return false;
  r->mode = 1;
  *v = fetch(r->list, kind);
  return true;
}

// A note after a directive that read an argument names it when it is a field
// name: its value is the text the directive just wrote. Out of line: only
// texts with notes come here.
[[gnu::noinline]] void noteArgument(const char *format, const char *note, size_t noteLength, char letter,
                                    const char *out, const char *valueStart, const char *valueEnd) {
  MsgArgFields &a = g_argFields;
  if (!dirTakesArgument(dirKind(letter)) || !dirIsFieldName(note, noteLength) || a.count == kMsgArgFieldsMax) return;
  if (a.count == 0) a.format = format, a.out = out;
  bool number = letter == 'D' || letter == 'i' || letter == 'l' || letter == 'b' || letter == 'd' || letter == 't' ||
                letter == 'J' || letter == 'j';
  a.f[a.count++] = {static_cast<uint16_t>(note - format), static_cast<uint8_t>(noteLength), number,
                    static_cast<uint16_t>(valueStart - out), static_cast<uint16_t>(valueEnd - out)};
}

}  // namespace

uint32_t msgFormat(char *out, const char *format, va_list *args) {
  char *end;
  return msgFormatEnd(out, format, args, &end);
}

uint32_t msgFormatEnd(char *out, const char *format, va_list *args, char **end) {
  *end = out;
  g_argFields.count = 0;
  if (stubInterruptCheck(nullptr, nullptr) == -1) return 0;
  MsgContext *ctx = msgContext();
  g_noNewline = 0;
  if (!ctx) {  // no context after a failed start-up: an empty text
    out[0] = 0;
    return 0;
  }
  uint32_t flags = 0;
  char *p = out;
  char *const limit = out + (kMsgBuffer - 1);
  const char *f = format ? format : "";
  const char *const start = f;
  ArgReader ar;
  ar.list = args;
  ar.mode = 0;
  ar.fetched = 0;
  ArgValue v;
  bool cutText = false;  // a text argument did not fit

  while (p < limit) {
    p = copyRun(p, limit, &f, 3);
    if (p >= limit || *f != '%') break;  // the limit, the NUL or a newline
    ++f;
    char d = *f;
    if (d == 0) {  // a lone "%" ends the format: keep it, read no further
      *p++ = '%';
      break;
    }
    int position = 0;
    if (d >= '1' && d <= '9') {  // "%2$s": the argument at a position
      DirParsed dp = dirParse(f, kMsgBuffer);
      position = dp.position;
      if (position) {
        f += dp.length - 1;
        d = *f;
      }
    }
    ++f;
    char *const valueStart = p;
    switch (d) {
      case '%': *p++ = '%'; continue;  // no note after %%
      case 'B': flags |= kFlagConsole | kFlagLog; break;
      case 'C':
      case 'F':
      case 'N':
      case 's':
        if (takeArg(&ar, start, position, kDirText, &v)) {
          char *from = p;
          p = putText(p, limit, v.text);
          if (p >= limit && v.text) cutText = v.text[p - from] && v.text[p - from] != '\n';
        }
        break;
      case 'D':
      case 'i':
      case 'l':
        if (takeArg(&ar, start, position, kDirInt, &v))
          p = putNumber(p, limit, msgDecimal32, static_cast<int32_t>(v.word));
        break;
      case 'E': p = putNumber(p, limit, msgDecimal16, static_cast<uint32_t>(errno)); break;
      case 'G': flags |= kFlagError | kFlagLog | kFlagConsole | kFlagStop; break;
      case 'g': flags |= kFlagError | kFlagLog | kFlagConsole; break;
      case 'J':
        if (takeArg(&ar, start, position, kDirWide, &v)) p = putNumber(p, limit, msgUnsigned64, v.wide);
        break;
      case 'j':
        if (takeArg(&ar, start, position, kDirWide, &v))
          p = putNumber(p, limit, msgDecimal64, static_cast<int64_t>(v.wide));
        break;
      case 'K':
      case 'k': {
        if (ar.mode == 2) break;  // it reads the list itself: never behind fetched positions
        ar.mode = 1;
        char *r = ctx->slots.expander(d, p, limit, args);
        p = (!r || r < p) ? p : (r > limit ? limit : r);
        break;
      }
      case 'L': flags |= kFlagLog; break;
      case 'M': g_noNewline = 1; break;
      case 'O': flags |= kFlagO; break;
      case 'T':
        do *p++ = ' ';
        while (p < limit && ((p - out) & 7) != 0);
        break;
      case 'W':
        flags |= kFlagWarning;
        if (*f == '9') {
          flags |= kFlagLevel9;
          ++f;
        } else if (*f >= '0' && *f <= '8') {
          ++f;
        }
        break;
      case 'X':
      case 'x':
        if (takeArg(&ar, start, position, kDirInt, &v)) p = putNumber(p, limit, msgHex, v.word);
        break;
      case 'b':
      case 'd':
      case 't':
        if (takeArg(&ar, start, position, kDirInt, &v)) p = putNumber(p, limit, msgDecimal16, v.word);
        break;
      case 'c':
        if (takeArg(&ar, start, position, kDirInt, &v)) *p++ = static_cast<char>(v.word);
        break;
      case 'n':
        if (takeArg(&ar, start, position, kDirInt, &v)) p = putFile(p, limit, v.word);
        break;
      case 'p':
        if (takeArg(&ar, start, position, kDirPointer, &v)) p = putNumber(p, limit, msgPointer, v.pointer);
        break;
      case 'r': *p++ = '\n'; break;
      default:  // not a directive: both characters, no note
        *p++ = '%';
        if (p < limit) *p++ = d;
        continue;
    }
    if (*f == '<') {  // a note right after a directive never reaches the output
      const char *note = ++f;
      while (*f && *f != '>') ++f;
      if (*f) noteArgument(start, note, static_cast<size_t>(f++ - note), d, out, valueStart, p);
    }
  }

  // Cut: a text argument or the format goes on past the limit (a format is
  // never read past its 511th character, so one that long is not asked).
  if (p >= limit && (cutText || (f - start < kMsgBuffer - 1 && *f && *f != '\n'))) p = markCut(out, limit);
  *p = 0;
  *end = p;
  if ((flags & kFlagLog) && p + 1 < limit - 2) {
    p[1] = '%';
    p[2] = (flags & kFlagError) ? 'F' : (flags & kFlagWarning) ? 'W' : 'I';
  }
  if (!(flags & (kFlagConsole | kFlagLog)) && ctx->displayPresent == 0) flags |= kFlagConsole;
  return flags;
}

}  // namespace kvx
