// The buffer and the pieces every Linux form shares: the message text and the
// cut to a limit. Everything here is pure formatting: a text that outgrows a
// syslog limit is cut with a mark, never dropped.
#include "evt/sink_wire.h"

#include "catalog/catalog.h"
#include "cc/cc.h"
#include "cc/cc_names.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kvx {
namespace {

constexpr size_t kConvertMax = 1u << 24;  // longer texts go as their bytes

// An empty string counts as blank too, so a further string that is empty is left out of the
// message like one of spaces.
bool blank(const char *s) {
  for (; *s; ++s)
    if (*s != ' ') return false;
  return true;
}

// Printable ASCII goes as it is in every form.
bool printableAscii(unsigned char c) { return static_cast<unsigned char>(c - 0x20) < 0x60; }

// The length of the printable ASCII at p, eight bytes at a time: a word is
// all printable when no byte has its top bit set, before or after 0x20 is
// taken from each (the lowest byte below 0x20 borrows into its own top bit).
size_t printableRun(const unsigned char *p, size_t n) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  size_t i = 0;
  for (uint64_t w; i + 8 <= n; i += 8) {
    std::memcpy(&w, p + i, 8);
    if (((w - 0x20 * kOnes) | w) & (0x80 * kOnes)) break;
  }
  while (i < n && printableAscii(p[i])) ++i;
  return i;
}

void putBytes(EvtWireBuf *b, const unsigned char *p, size_t n, bool flatten, bool utf8) {
  for (size_t i = 0; i < n;) {
    size_t run = i + printableRun(p + i, n - i);
    if (run > i) {  // the common case: the whole text, or most of it, in one copy
      evtWirePut(b, p + i, run - i);
      i = run;
      if (i == n) break;
    }
    unsigned char c = p[i];
    if (flatten && (c == '\n' || c == '\r')) {
      evtWirePutChar(b, ' ');
      ++i;
      continue;
    }
    if (!utf8 || c < 0x80) {  // a byte as it is: the common case, one store
      evtWirePutChar(b, static_cast<char>(c));
      ++i;
      continue;
    }
    int len = ccUtf8Length(p + i, n - i);
    if (len <= 0) {  // not UTF-8, or cut short by the end: read as ISO8859-1
      char two[2] = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
      evtWirePut(b, two, 2);
      ++i;
      continue;
    }
    evtWirePut(b, p + i, static_cast<size_t>(len));
    i += static_cast<size_t>(len);
  }
}

// The UTC calendar date of a day count from 1970-01-01.
void civilFromDays(int64_t z, int *year, int *month, int *day) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *year = static_cast<int>(yoe + era * 400 + (*month <= 2));
}

}  // namespace

// A text in the process's code page, as UTF-8 when the engine converts it.
void evtWireText(EvtWireBuf *b, const char *s, size_t n, bool flatten, bool utf8, Conversion *toUtf8) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(s);
  if (!utf8 || !toUtf8 || n == 0 || n > kConvertMax) return putBytes(b, p, n, flatten, utf8);
  // No character of a byte page is more than four bytes of UTF-8.
  uint32_t room = static_cast<uint32_t>(4 * n + 16);
  char stack[2048];
  char *out = room <= sizeof stack ? stack : static_cast<char *>(std::malloc(room));
  uint32_t got = 0;
  int16_t r = out ? ccConvert(out, room, p, static_cast<uint32_t>(n), toUtf8, &got) : int16_t{kCcTooSmall};
  if (r == kCcOk || r == kCcReplaced) putBytes(b, reinterpret_cast<unsigned char *>(out), got, flatten, true);
  else putBytes(b, p, n, flatten, utf8);
  if (out != stack) std::free(out);
}

void evtWireFieldName(const EvtField &f, char *out) {
  // The fields the journal gives a meaning of its own, and the library's.
  static const char *const kTaken[] = {"MESSAGE",
                                       "MESSAGE_ID",
                                       "PRIORITY",
                                       "CODE_FILE",
                                       "CODE_LINE",
                                       "CODE_FUNC",
                                       "ERRNO",
                                       "SYSLOG_FACILITY",
                                       "SYSLOG_IDENTIFIER",
                                       "SYSLOG_PID",
                                       "SYSLOG_TIMESTAMP",
                                       "SYSLOG_RAW",
                                       "DOCUMENTATION",
                                       "TID",
                                       "UNIT",
                                       "USER_UNIT",
                                       "INVOCATION_ID",
                                       "USER_INVOCATION_ID",
                                       "OBJECT_PID",
                                       "TIMESTAMP"};
  char name[65];
  size_t n = f.nameLength < 64 ? f.nameLength : 64;
  for (size_t i = 0; i < n; ++i) {
    char c = f.name[i];
    name[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  name[n] = 0;
  bool taken = std::strncmp(name, "KVX_", 4) == 0;
  for (const char *t : kTaken) taken = taken || (name[0] == t[0] && !std::strcmp(name, t));
  // "ARG_" and the name, cut to 64 bytes as the field's room holds.
  size_t at = 0;
  if (taken) std::memcpy(out, "ARG_", at = 4);
  size_t len = std::strlen(name), keep = len < 64 - at ? len : 64 - at;
  std::memcpy(out + at, name, keep);
  out[at + keep] = 0;
}

void evtWireInit(EvtWireBuf *b) {
  // data points into the struct itself until the heap is used, so a copied EvtWireBuf would still
  // write to the first one's stack part.
  b->data = b->stack;
  b->len = 0;
  b->cap = sizeof b->stack;
  b->onHeap = b->failed = false;
}

void evtWireFree(EvtWireBuf *b) {
  if (b->onHeap) std::free(b->data);
  evtWireInit(b);
}

void evtWireGrow(EvtWireBuf *b, const void *p, size_t n) {
  // Once growth has failed nothing more is appended, so the kept text is a prefix without gaps.
  if (b->failed) return;
  if (b->len + n > b->cap) {
    size_t cap = b->cap * 2;
    while (cap < b->len + n) cap *= 2;
    char *grown = static_cast<char *>(b->onHeap ? std::realloc(b->data, cap) : std::malloc(cap));
    // After a failed realloc the old block is still valid and owned by b; evtWireFree releases it.
    if (!grown) {
      b->failed = true;
      return;
    }
    if (!b->onHeap) std::memcpy(grown, b->data, b->len);
    b->data = grown;
    b->cap = cap;
    b->onHeap = true;
  }
  std::memcpy(b->data + b->len, p, n);
  b->len += n;
}

Conversion *evtProcessToUtf8() {
  char page[kCcNameSize];
  catTargetCodePage(page);
  if (!ccIsBytePage(page) || !std::strcmp(page, "UTF-8")) return nullptr;
  Conversion *h = nullptr;
  if (ccOpenBuiltin(page, "UTF-8", &h)) return h;
  return ccOpenConversion(page, "UTF-8", kCcOpenQuiet, &h) == 0 ? h : nullptr;
}

void evtShortAppName(const char *tag, char *out) {
  constexpr size_t kMax = 48;
  static const char kSuffix[] = "_KAVEX";
  size_t n = std::strlen(tag);
  if (n <= kMax) {
    std::memcpy(out, tag, n + 1);
    return;
  }
  uint32_t h = 2166136261u;  // FNV-1a over the whole name
  for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(tag[i])) * 16777619u;
  size_t sl = sizeof kSuffix - 1;
  bool kavex = std::strcmp(tag + n - sl, kSuffix) == 0;
  size_t keep = kMax - 9 - (kavex ? sl : 0);  // "-" and 8 hex digits, the ending
  std::snprintf(out, kMax + 1, "%.*s-%08x%s", static_cast<int>(keep), tag, h, kavex ? kSuffix : "");
}

EvtCivilTime evtCivilTime(int64_t seconds) {
  int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  EvtCivilTime t;
  t.secondOfDay = static_cast<int>(seconds - days * 86400);
  civilFromDays(days, &t.year, &t.month, &t.day);
  return t;
}

void evtWireCivilTime(EvtWireBuf *b, const EvtCivilTime &t) {
  // Month, day, hour, minute and second have two digits by their ranges.
  auto two = [&](char before, int v) {
    const char text[3] = {before, static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
    evtWirePut(b, text, 3);
  };
  evtWirePutNumber(b, t.year, 4);
  two('-', t.month);
  two('-', t.day);
  two('T', t.secondOfDay / 3600);
  two(':', t.secondOfDay / 60 % 60);
  two(':', t.secondOfDay % 60);
}

void evtWireLocalTime(EvtWireBuf *b, const EvtEvent &e, int32_t utcOffset) {
  evtWireCivilTime(b, evtCivilTime(e.seconds + utcOffset));
  evtWirePutChar(b, '.');
  evtWirePutNumber(b, e.micros / 1000, 3);
  int off = utcOffset < 0 ? -utcOffset : utcOffset;
  evtWirePutChar(b, utcOffset < 0 ? '-' : '+');
  evtWirePutNumber(b, off / 3600, 2);
  evtWirePutChar(b, ':');
  evtWirePutNumber(b, off / 60 % 60, 2);
}

namespace {

// The digits of u, zeros before them to `width` characters with the sign.
void putDigits(EvtWireBuf *b, uint64_t u, bool negative, int width) {
  char text[48];
  char *end = text + sizeof text, *p = end;
  while (u > 0xFFFFFFFFu) {  // the 32-bit target divides 64-bit numbers in a call
    *--p = static_cast<char>('0' + u % 10);
    u /= 10;
  }
  // Two digits at a time from a table of the hundred pairs.
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  uint32_t low = static_cast<uint32_t>(u);
  for (; low >= 100; low /= 100) {
    p -= 2;
    std::memcpy(p, kPairs + 2 * (low % 100), 2);
  }
  if (low >= 10) {
    p -= 2;
    std::memcpy(p, kPairs + 2 * low, 2);
  } else {
    *--p = static_cast<char>('0' + low);
  }
  int sign = negative ? 1 : 0;
  while (end - p + sign < width && p > text + 1) *--p = '0';  // never before the text
  if (negative) *--p = '-';
  evtWirePut(b, p, static_cast<size_t>(end - p));
}

}  // namespace

void evtWirePutNumber(EvtWireBuf *b, int64_t v, int width) {
  putDigits(b, v < 0 ? 0u - static_cast<uint64_t>(v) : static_cast<uint64_t>(v), v < 0, width);
}

void evtWirePutUnsigned(EvtWireBuf *b, uint64_t v) { putDigits(b, v, false, 0); }

void evtWireMessage(EvtWireBuf *b, const EvtEvent &e, bool flatten, bool utf8, Conversion *toUtf8) {
  if (e.lost) {
    char note[96];
    std::snprintf(note, sizeof note, "%llu events were lost: the event log did not take them in time",
                  static_cast<unsigned long long>(e.lost));
    evtWirePut(b, note);
    return;
  }
  bool first = true;
  for (uint16_t i = 0; i < e.count; ++i) {
    const char *s = e.strings[i];
    if (!s || (i > 0 && blank(s))) continue;
    if (!first) evtWirePutChar(b, ' ');
    evtWireText(b, s, std::strlen(s), flatten, utf8, toUtf8);
    first = false;
  }
}

void evtWireCut(EvtWireBuf *b, size_t keep, size_t limit, bool newline) {
  // Room for the text before the six-byte mark: with a limit of 8192 it is 8186, or 8185 when a
  // newline follows.
  size_t room = limit - sizeof kEvtCutMark + 1 - (newline ? 1 : 0);
  if (b->len + (newline ? 1 : 0) > limit && room > keep) {
    // data[at] is the first byte to go; while it continues a sequence, at moves back to the lead
    // byte, so the whole character is dropped.
    size_t at = room;
    while (at > keep && (static_cast<unsigned char>(b->data[at]) & 0xC0) == 0x80) --at;
    b->len = at;
    evtWirePut(b, kEvtCutMark);
  }
  if (newline) evtWirePutChar(b, '\n');
}

}  // namespace kvx
