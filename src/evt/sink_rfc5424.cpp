// Syslog on the same socket in the RFC 5424 form, when KVX_SYSLOG_FORMAT asks
// for it: a timestamp to the microsecond, the host, structured data with the
// library's version and the event's sequence number, and the text in UTF-8.
// The encoder is pure: the time comes with the event.
#include <cstring>

#include "evt/evt_types.h"
#include "evt/sink_link.h"
#include "evt/sink_wire.h"
#include "os/os.h"
#include "txt/txt.h"

namespace kvx {
namespace {

// RFC 5424's PRINTUSASCII names: any other byte becomes "_".
void printable(char *s) {
  for (; *s; ++s)
    if (static_cast<unsigned char>(*s) <= 32 || static_cast<unsigned char>(*s) >= 127) *s = '_';
}

// A header name, at most `max` characters; "-" when empty.
void putName(EvtWireBuf *b, const char *s, size_t max) {
  size_t i = 0;
  for (; s[i] && i < max; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    evtWirePutChar(b, c > 32 && c < 127 ? static_cast<char>(c) : '_');
  }
  if (i == 0) evtWirePutChar(b, '-');
}

// A structured-data parameter value: '"', '\' and ']' are escaped.
void putParam(EvtWireBuf *b, const char *s, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (s[i] == '"' || s[i] == '\\' || s[i] == ']') evtWirePutChar(b, '\\');
    evtWirePutChar(b, s[i]);
  }
}
void putParam(EvtWireBuf *b, const char *s) { putParam(b, s, std::strlen(s)); }

// A text of the process's code page as a parameter value: UTF-8, line
// breaks as spaces, escaped.
void putTextParam(EvtWireBuf *b, const char *s, size_t n, Conversion *toUtf8) {
  EvtWireBuf text;
  evtWireInit(&text);
  evtWireText(&text, s, n, true, true, toUtf8);
  putParam(b, text.data, text.len);
  if (text.failed) b->failed = true;
  evtWireFree(&text);
}

// One element of the event's named values: its arguments or its thread's
// context. A name is a parameter name of at most 32 characters; a longer
// one travels in the other forms only.
void putFieldElement(EvtWireBuf *b, const EvtEvent &e, bool context, Conversion *toUtf8) {
  constexpr size_t kSdNameMax = 32;
  bool open = false;
  for (uint16_t i = 0; i < e.fieldCount; ++i) {
    const EvtField &f = e.fields[i];
    if (f.context != context || f.nameLength > kSdNameMax) continue;
    evtWirePut(b, open ? " " : context ? "[context@32473 " : "[args@32473 ");
    open = true;
    evtWirePut(b, f.name, f.nameLength);
    evtWirePut(b, "=\"");
    putTextParam(b, f.value, f.valueLength, toUtf8);
    evtWirePutChar(b, '"');
  }
  if (open) evtWirePutChar(b, ']');
}

}  // namespace

void evtEncodeRfc5424(const EvtEvent &e, const EvtForm &form, EvtWireBuf *out) {
  EvtCivilTime t = evtCivilTime(e.seconds);
  evtWirePutChar(out, '<');
  evtWirePutNumber(out, 8 + evtTypeInfo(e.type).severity);
  evtWirePut(out, ">1 ");
  // A year the four digits of the form cannot hold is no time at all ("-").
  if (t.year < 0 || t.year > 9999) {
    evtWirePut(out, "- ");
  } else {
    evtWireCivilTime(out, t);
    evtWirePutChar(out, '.');
    evtWirePutNumber(out, e.micros % 1000000, 6);
    evtWirePut(out, "Z ");
  }
  putName(out, form.host, 255);
  evtWirePutChar(out, ' ');
  char app[49];
  evtShortAppName(form.tag, app);
  printable(app);
  putName(out, app, 48);
  evtWirePutChar(out, ' ');
  evtWirePutNumber(out, e.pid);
  evtWirePutChar(out, ' ');
  if (e.lost) evtWirePutChar(out, '-');
  else evtWirePutUnsigned(out, e.id);
  evtWirePut(out, " [origin software=\"kvxlog\" swVersion=\"");
  putParam(out, form.version);
  evtWirePut(out, "\"]");
  if (!e.lost) {
    evtWirePut(out, "[meta sequenceId=\"");
    evtWirePutUnsigned(out, e.sequence);
    evtWirePut(out, "\"]");
  }
  if (std::strcmp(app, e.source) != 0) {
    // The whole source where APP-NAME could not carry it as it is (shortened,
    // a character a header cannot hold, the plain identifier). 32473: the
    // enterprise number kept for examples; no registered element carries one.
    evtWirePut(out, "[source@32473 name=\"");
    putTextParam(out, e.source, std::strlen(e.source), form.toUtf8);
    evtWirePut(out, "\"]");
  }
  if (!e.lost && e.messageId) {  // a catalog message's identity
    evtWirePut(out, "[event@32473 messageId=\"");
    evtWirePut(out, e.messageId);
    if (e.name) {
      evtWirePut(out, "\" name=\"");
      evtWirePut(out, e.name);  // a C identifier: nothing to escape
    }
    evtWirePut(out, "\"]");
  }
  if (!e.lost) {
    putFieldElement(out, e, false, form.toUtf8);
    putFieldElement(out, e, true, form.toUtf8);
  }
  evtWirePut(out, form.bom ? " \xEF\xBB\xBF" : " ");
  size_t keep = out->len;
  evtWireMessage(out, e, true, true, form.toUtf8);
  evtWireCut(out, keep, form.limit, form.newline);
}

namespace {
// With local sockets, syslog as the local form is; without them (Windows,
// where the event log stays the default) only when KVX_EVENTLOG=syslog names
// it, to HOST:PORT over UDP.
bool wants(const EvtConfig &c) {
  if (!evtSyslogWanted(c) || !evtFormatIsRfc5424(c)) return false;
  return osApi().localDatagramConnect || (osApi().udpConnect && !std::strcmp(c.log, "syslog"));
}
uint32_t open(const EvtConfig &c) {
  uint32_t r = evtLinkOpenSocket(evtSyslogPath(c), evtEncodeRfc5424, false);
  evtLinkSetBom(std::strcmp(c.syslogBom, "0") != 0);
  return r;
}
}  // namespace

bool evtFormatIsRfc5424(const EvtConfig &c) {
  return std::strlen(c.format) == 7 && txtCompareNoCaseN(c.format, "rfc5424", 7) == 0;
}

extern const EvtSink kSinkRfc5424 = {"syslog (RFC 5424)", wants, evtSyslogPath, open, evtLinkWrite, evtLinkClose};

}  // namespace kvx
