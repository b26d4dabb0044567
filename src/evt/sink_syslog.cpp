// Syslog on a local datagram socket in the local form, the default where no
// journal runs: "<PRI>TAG[PID]: event ID: TEXT", cut with a mark at 8 KiB.
// The encoder is pure; the sink only names the socket. The event file writes
// the same form with its local time first.
#include <cstring>

#include "evt/evt_types.h"
#include "evt/sink_link.h"
#include "evt/sink_wire.h"
#include "os/os.h"

namespace kvx {

constexpr int kFacilityUser = 1;  // PRI = facility * 8 + severity

void evtEncodeLocal(const EvtEvent &e, const EvtForm &form, EvtWireBuf *out) {
  int pri = kFacilityUser * 8 + evtTypeInfo(e.type).severity;
  if (form.stamp) {
    evtWireLocalTime(out, e, form.utcOffset);
    evtWirePutChar(out, ' ');
  }
  evtWirePutChar(out, '<');
  evtWirePutNumber(out, pri);
  evtWirePutChar(out, '>');
  evtWirePut(out, form.tag);
  evtWirePutChar(out, '[');
  evtWirePutNumber(out, e.pid);
  evtWirePut(out, "]: ");
  if (!e.lost) {
    evtWirePut(out, "event ");
    evtWirePutUnsigned(out, e.id);
    evtWirePut(out, ": ");
  }
  size_t keep = out->len;
  evtWireMessage(out, e, true, false);
  evtWireCut(out, keep, form.limit, form.newline);
}

inline constexpr char kEvtSyslogSocket[] = "/dev/log";
inline constexpr char kEvtSyslogUdp[] = "127.0.0.1:514";  // where there are no local sockets

// Syslog when it is named, or by default when nothing is named and no
// journal runs (the journal's row comes first in the list).
bool evtSyslogWanted(const EvtConfig &c) {
  if (!std::strcmp(c.log, "syslog")) return true;
  return !*c.log && (*c.syslogSocket || !*c.journalSocket);
}
const char *evtSyslogPath(const EvtConfig &c) {
  if (*c.syslogSocket) return c.syslogSocket;
  return osApi().localDatagramConnect ? kEvtSyslogSocket : kEvtSyslogUdp;
}

namespace {
// The local form needs the local socket; elsewhere syslog is RFC 5424 over UDP.
bool wants(const EvtConfig &c) { return osApi().localDatagramConnect && evtSyslogWanted(c) && !evtFormatIsRfc5424(c); }
uint32_t open(const EvtConfig &c) { return evtLinkOpenSocket(evtSyslogPath(c), evtEncodeLocal, false); }
}  // namespace

extern const EvtSink kSinkSyslog = {"syslog (local form)", wants, evtSyslogPath, open, evtLinkWrite, evtLinkClose};

}  // namespace kvx
