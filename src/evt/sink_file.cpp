// The event file of KVX_EVENTLOG=file:PATH: one line per event appended, in
// the local form (or RFC 5424 when KVX_SYSLOG_FORMAT asks for it). The file
// never blocks the host; a FIFO takes each line in one piece.
#ifndef _WIN32
#include <cstring>

#include "evt/sink_link.h"
#include "txt/txt.h"

namespace kvx {
namespace {

bool wants(const EvtConfig &c) { return txtCompareNoCaseN(c.log, "file:", 5) == 0; }  // FILE: too
const char *where(const EvtConfig &c) { return c.log + 5; }
uint32_t open(const EvtConfig &c) {
  return evtLinkOpenFile(where(c), std::strcmp(c.format, "rfc5424") ? evtEncodeLocal : evtEncodeRfc5424);
}

}  // namespace

extern const EvtSink kSinkFile = {"event file", wants, where, open, evtLinkWrite, evtLinkClose};

}  // namespace kvx
#endif
