// The event file of KVX_EVENTLOG=file:PATH: one line per event appended, in
// the local form with its time first, as JSON (KVX_FILE_FORMAT=json) or in
// RFC 5424 (KVX_SYSLOG_FORMAT). The file never blocks the host; a FIFO takes
// each line in one piece; a file rotated away is followed to the new one.
#include <cstdio>
#include <cstring>

#include "evt/evt_types.h"
#include "evt/sink_link.h"
#include "evt/sink_wire.h"
#include "txt/txt.h"

namespace kvx {
namespace {

// A JSON string's content: quote, backslash and control bytes escaped; the
// text is valid UTF-8 already. Stops before a character that would not leave
// `reserve` bytes of the limit, and then says so with the cut mark.
void putJsonText(EvtWireBuf *b, const char *s, size_t n, size_t limit, size_t reserve) {
  static const char kHex[] = "0123456789abcdef";
  for (size_t i = 0; i < n;) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    if (len > n - i) len = n - i;  // never past the text, even a cut one
    char esc[6];
    size_t m = 0;
    if (c == '"' || c == '\\') {
      esc[0] = '\\', esc[1] = static_cast<char>(c), m = 2;
    } else if (c == '\n') {
      esc[0] = '\\', esc[1] = 'n', m = 2;
    } else if (c == '\t') {
      esc[0] = '\\', esc[1] = 't', m = 2;
    } else if (c < 0x20 || c == 0x7F) {
      const char u[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
      std::memcpy(esc, u, 6), m = 6;
    }
    size_t adds = m ? m : len;
    if (b->len + adds + reserve + sizeof kEvtCutMark - 1 > limit) {
      evtWirePut(b, kEvtCutMark);
      return;
    }
    if (m) evtWirePut(b, esc, m);
    else evtWirePut(b, s + i, len);
    i += len;
  }
}

void putJsonField(EvtWireBuf *b, const char *name, const char *value) {
  evtWirePut(b, ",\"");
  evtWirePut(b, name);
  evtWirePut(b, "\":\"");
  putJsonText(b, value, std::strlen(value), static_cast<size_t>(-1) / 2, 0);
  evtWirePutChar(b, '"');
}

void putJsonField(EvtWireBuf *b, const char *name, unsigned long long value) {
  char text[24];
  std::snprintf(text, sizeof text, "%llu", value);
  putJsonField(b, name, text);
}

}  // namespace

// Every value a string, as the journal's own JSON shows them.
void evtEncodeJson(const EvtEvent &e, const EvtForm &form, EvtWireBuf *out) {
  const EvtTypeInfo &type = evtTypeInfo(e.type);
  EvtWireBuf tail;
  evtWireInit(&tail);
  putJsonField(&tail, "PRIORITY", static_cast<unsigned long long>(type.priority));
  putJsonField(&tail, "SYSLOG_IDENTIFIER", form.tag);
  putJsonField(&tail, "SYSLOG_PID", static_cast<unsigned long long>(e.pid));
  if (e.lost) {
    putJsonField(&tail, "KVX_EVENTS_LOST", static_cast<unsigned long long>(e.lost));
  } else {
    putJsonField(&tail, "KVX_EVENT_ID", static_cast<unsigned long long>(e.id));
    putJsonField(&tail, "KVX_EVENT_TYPE", type.name);
    putJsonField(&tail, "KVX_EVENT_SEQUENCE", static_cast<unsigned long long>(e.sequence));
  }
  evtWirePut(&tail, form.newline ? "}\n" : "}");

  evtWirePut(out, "{\"TIMESTAMP\":\"");
  evtWireLocalTime(out, e);
  evtWirePut(out, "\",\"MESSAGE\":\"");
  EvtWireBuf text;
  evtWireInit(&text);
  evtWireMessage(&text, e, false, true);
  // The tail (at most a few hundred bytes) always fits: only the text is cut.
  putJsonText(out, text.data, text.len, form.limit, tail.len + 1);
  if (text.failed) out->failed = true;
  evtWireFree(&text);
  evtWirePutChar(out, '"');
  evtWirePut(out, tail.data, tail.len);
  if (tail.failed) out->failed = true;
  evtWireFree(&tail);
}

#ifndef _WIN32
namespace {

bool wants(const EvtConfig &c) { return txtCompareNoCaseN(c.log, "file:", 5) == 0; }  // FILE: too
const char *where(const EvtConfig &c) { return c.log + 5; }
uint32_t open(const EvtConfig &c) {
  // KVX_FILE_FORMAT is the file's own: json there wins over the syslog form.
  bool json = !std::strcmp(c.fileFormat, "json"), rfc5424 = !json && !std::strcmp(c.format, "rfc5424");
  uint32_t r = evtLinkOpenFile(where(c), json ? evtEncodeJson : rfc5424 ? evtEncodeRfc5424 : evtEncodeLocal);
  evtLinkSetForm(!rfc5424 && !json, std::strcmp(c.syslogBom, "0") != 0);
  return r;
}

}  // namespace

extern const EvtSink kSinkFile = {"event file", wants, where, open, evtLinkWrite, evtLinkClose};
#endif

}  // namespace kvx
