// The three Linux forms of an event, built into a buffer. Everything here is
// pure formatting: no system call, no write past a buffer's end; a text that
// outgrows a syslog limit is cut with a mark, never dropped.
#ifndef _WIN32
#include "os/os_posix_evt_wire.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace kvx {
namespace {

void put(EvtWireBuf *b, const void *p, size_t n) {
  if (b->failed) return;
  if (b->len + n > b->cap) {
    size_t cap = b->cap * 2;
    while (cap < b->len + n) cap *= 2;
    char *grown = static_cast<char *>(b->onHeap ? std::realloc(b->data, cap) : std::malloc(cap));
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
void put(EvtWireBuf *b, const char *s) { put(b, s, std::strlen(s)); }
void putChar(EvtWireBuf *b, char c) { put(b, &c, 1); }

bool blank(const char *s) {
  for (; *s; ++s)
    if (*s != ' ') return false;
  return true;
}

// The length of the well-formed UTF-8 sequence at p (n bytes left), or 0.
size_t utf8Length(const unsigned char *p, size_t n) {
  unsigned char c = p[0];
  if (c < 0x80) return 1;
  size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  if (len == 0 || c > 0xF4 || len > n) return 0;
  for (size_t i = 1; i < len; ++i)
    if ((p[i] & 0xC0) != 0x80) return 0;
  if (c == 0xE0 && p[1] < 0xA0) return 0;   // overlong
  if (c == 0xED && p[1] > 0x9F) return 0;   // a surrogate
  if (c == 0xF0 && p[1] < 0x90) return 0;   // overlong
  if (c == 0xF4 && p[1] > 0x8F) return 0;   // beyond U+10FFFF
  return len;
}

// One string of the text: line breaks flattened to spaces when asked, and in
// UTF-8 when asked (a byte that does not start a well-formed sequence is read
// as ISO8859-1, the library's own catalog code page).
void putText(EvtWireBuf *b, const char *s, bool flatten, bool utf8) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(s);
  size_t n = std::strlen(s);
  for (size_t i = 0; i < n;) {
    unsigned char c = p[i];
    if (flatten && (c == '\n' || c == '\r')) {
      putChar(b, ' ');
      ++i;
      continue;
    }
    size_t len = utf8 ? utf8Length(p + i, n - i) : 1;
    if (len == 0) {
      char two[2] = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
      put(b, two, 2);
      ++i;
      continue;
    }
    put(b, p + i, len);
    i += len;
  }
}

// The message: the first string, then each further one that is not blank.
void putMessage(EvtWireBuf *b, const EvtWireEvent &e, bool flatten, bool utf8) {
  if (e.lost) {
    char note[96];
    std::snprintf(note, sizeof note, "%llu events were lost: the event log did not take them in time",
                  static_cast<unsigned long long>(e.lost));
    put(b, note);
    return;
  }
  bool first = true;
  for (uint16_t i = 0; i < e.count; ++i) {
    const char *s = e.strings[i];
    if (!s || (i > 0 && blank(s))) continue;
    if (!first) putChar(b, ' ');
    putText(b, s, flatten, utf8);
    first = false;
  }
}

// Cuts the buffer to `limit` bytes (the mark and newline included), never
// inside a UTF-8 sequence nor before `keep` (the header).
void cutTo(EvtWireBuf *b, size_t keep, size_t limit, bool newline) {
  size_t room = limit - sizeof kEvtCutMark + 1 - (newline ? 1 : 0);
  if (b->len + (newline ? 1 : 0) > limit && room > keep) {
    size_t at = room;
    while (at > keep && (static_cast<unsigned char>(b->data[at]) & 0xC0) == 0x80) --at;
    b->len = at;
    put(b, kEvtCutMark);
  }
  if (newline) putChar(b, '\n');
}

// RFC 5424's PRINTUSASCII names, at most `max` characters; "-" when empty.
void putName(EvtWireBuf *b, const char *s, size_t max) {
  size_t i = 0;
  for (; s[i] && i < max; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    putChar(b, c > 32 && c < 127 ? static_cast<char>(c) : '_');
  }
  if (i == 0) putChar(b, '-');
}

// A structured-data parameter value: '"', '\' and ']' are escaped.
void putParam(EvtWireBuf *b, const char *s) {
  for (; *s; ++s) {
    if (*s == '"' || *s == '\\' || *s == ']') putChar(b, '\\');
    putChar(b, *s);
  }
}

void putField(EvtWireBuf *b, const char *name, const char *value, size_t n) {
  put(b, name);
  if (!std::memchr(value, '\n', n)) {
    putChar(b, '=');
    put(b, value, n);
  } else {
    putChar(b, '\n');
    unsigned char size[8];
    for (int i = 0; i < 8; ++i) size[i] = static_cast<unsigned char>(static_cast<uint64_t>(n) >> (8 * i));
    put(b, size, 8);
    put(b, value, n);
  }
  putChar(b, '\n');
}
void putField(EvtWireBuf *b, const char *name, const char *value) { putField(b, name, value, std::strlen(value)); }
void putField(EvtWireBuf *b, const char *name, unsigned long long value) {
  char text[24];
  std::snprintf(text, sizeof text, "%llu", value);
  putField(b, name, text);
}

}  // namespace

void evtWireInit(EvtWireBuf *b) {
  b->data = b->stack;
  b->len = 0;
  b->cap = sizeof b->stack;
  b->onHeap = b->failed = false;
}

void evtWireFree(EvtWireBuf *b) {
  if (b->onHeap) std::free(b->data);
  evtWireInit(b);
}

const char *evtWireTypeName(int severity) {
  return severity == 3 ? "error" : severity == 4 ? "warning" : "information";
}

void evtWireLocal(const EvtWireEvent &e, size_t limit, bool newline, EvtWireBuf *out) {
  char head[400];
  if (e.lost)
    std::snprintf(head, sizeof head, "<%d>%s[%d]: ", 8 + e.severity, e.tag, e.pid);
  else
    std::snprintf(head, sizeof head, "<%d>%s[%d]: event %u: ", 8 + e.severity, e.tag, e.pid, e.id);
  put(out, head);
  size_t keep = out->len;
  putMessage(out, e, true, false);
  cutTo(out, keep, limit, newline);
}

void evtWireRfc5424(const EvtWireEvent &e, const char *host, const char *version, size_t limit, bool newline,
                    EvtWireBuf *out) {
  timespec now{};
  std::timespec_get(&now, TIME_UTC);
  tm utc{};
  gmtime_r(&now.tv_sec, &utc);
  char head[128];
  std::snprintf(head, sizeof head, "<%d>1 %04d-%02d-%02dT%02d:%02d:%02d.%06ldZ ", 8 + e.severity,
                utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                now.tv_nsec / 1000);
  put(out, head);
  putName(out, host, 255);
  putChar(out, ' ');
  putName(out, e.tag, 48);
  std::snprintf(head, sizeof head, " %d ", e.pid);
  put(out, head);
  if (e.lost) {
    put(out, "- [origin software=\"kvxlog\" swVersion=\"");
  } else {
    std::snprintf(head, sizeof head, "%u [origin software=\"kvxlog\" swVersion=\"", e.id);
    put(out, head);
  }
  putParam(out, version);
  put(out, "\"]");
  if (!e.lost) {
    std::snprintf(head, sizeof head, "[meta sequenceId=\"%u\"]", e.sequence);
    put(out, head);
  }
  put(out, " \xEF\xBB\xBF");
  size_t keep = out->len;
  putMessage(out, e, true, true);
  cutTo(out, keep, limit, newline);
}

void evtWireJournal(const EvtWireEvent &e, EvtWireBuf *out) {
  EvtWireBuf text;
  evtWireInit(&text);
  putMessage(&text, e, false, true);
  putField(out, "MESSAGE", text.data, text.len);
  evtWireFree(&text);
  putField(out, "PRIORITY", static_cast<unsigned long long>(e.severity));
  putField(out, "SYSLOG_FACILITY", 1ULL);
  putField(out, "SYSLOG_IDENTIFIER", e.tag);
  putField(out, "SYSLOG_PID", static_cast<unsigned long long>(e.pid));
  if (e.lost) {
    putField(out, "KVX_EVENTS_LOST", static_cast<unsigned long long>(e.lost));
    return;
  }
  putField(out, "KVX_EVENT_ID", static_cast<unsigned long long>(e.id));
  putField(out, "KVX_EVENT_TYPE", evtWireTypeName(e.severity));
  putField(out, "KVX_EVENT_SEQUENCE", static_cast<unsigned long long>(e.sequence));
}

}  // namespace kvx
#endif
