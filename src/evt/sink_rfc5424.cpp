// Syslog on the same socket in the RFC 5424 form, when KVX_SYSLOG_FORMAT asks
// for it: a timestamp to the microsecond, the host, structured data with the
// library's version and the event's sequence number, and the text in UTF-8.
// The encoder is pure: the time comes with the event.
#include <cstdio>
#include <cstring>

#include "evt/evt_types.h"
#include "evt/sink_link.h"
#include "evt/sink_wire.h"
#include "os/os.h"
#include "txt/txt.h"

namespace kvx {
namespace {

// RFC 5424's PRINTUSASCII names, at most `max` characters; "-" when empty.
void putName(EvtWireBuf *b, const char *s, size_t max) {
  size_t i = 0;
  for (; s[i] && i < max; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    evtWirePutChar(b, c > 32 && c < 127 ? static_cast<char>(c) : '_');
  }
  if (i == 0) evtWirePutChar(b, '-');
}

// A structured-data parameter value: '"', '\' and ']' are escaped.
void putParam(EvtWireBuf *b, const char *s) {
  for (; *s; ++s) {
    if (*s == '"' || *s == '\\' || *s == ']') evtWirePutChar(b, '\\');
    evtWirePutChar(b, *s);
  }
}

}  // namespace

void evtEncodeRfc5424(const EvtEvent &e, const EvtForm &form, EvtWireBuf *out) {
  int64_t days = e.seconds >= 0 ? e.seconds / 86400 : (e.seconds - 86399) / 86400;
  int64_t secs = e.seconds - days * 86400;
  int year, month, day;
  evtCivilFromDays(days, &year, &month, &day);
  char head[128];
  int pri = 8 + evtTypeInfo(e.type).severity;
  // A year the four digits of the form cannot hold is no time at all ("-").
  if (year < 0 || year > 9999) std::snprintf(head, sizeof head, "<%d>1 - ", pri);
  else
    std::snprintf(head, sizeof head, "<%d>1 %04d-%02d-%02dT%02d:%02d:%02d.%06dZ ", pri, year, month, day,
                  static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60),
                  static_cast<int>(e.micros % 1000000));
  evtWirePut(out, head);
  putName(out, form.host, 255);
  evtWirePutChar(out, ' ');
  char app[49];
  evtShortAppName(form.tag, app);
  putName(out, app, 48);
  std::snprintf(head, sizeof head, " %d ", e.pid);
  evtWirePut(out, head);
  if (e.lost) {
    evtWirePut(out, "- [origin software=\"kvxlog\" swVersion=\"");
  } else {
    std::snprintf(head, sizeof head, "%u [origin software=\"kvxlog\" swVersion=\"", e.id);
    evtWirePut(out, head);
  }
  putParam(out, form.version);
  evtWirePut(out, "\"]");
  if (!e.lost) {
    std::snprintf(head, sizeof head, "[meta sequenceId=\"%u\"]", e.sequence);
    evtWirePut(out, head);
  }
  if (std::strcmp(app, form.tag) != 0) {
    // The shortened APP-NAME's whole source (32473: the enterprise number
    // kept for examples; no registered element carries a source name).
    evtWirePut(out, "[source@32473 name=\"");
    putParam(out, form.tag);
    evtWirePut(out, "\"]");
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
