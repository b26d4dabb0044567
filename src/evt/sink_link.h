// The one connection the Linux sinks share: a datagram socket or an event
// file, with what every one of them needs of it: a daemon restarted on the
// same name is reconnected once, a full queue is waited for a few
// milliseconds and then counted lost, and the count is told first once the
// log takes events again. Each sink opens it with its path and its encoder.
#pragma once
#include <cstdint>

#include "evt/sink.h"
#include "evt/sink_wire.h"
#include "os/os_posix_io.h"

namespace kvx {

// The link's state; a member of the module's record (evt_internal.h).
struct EvtLink {
  int fd = -1;
  EvtEncoder encode = nullptr;     // the form the sink that opened it writes
  bool datagram = false;           // a socket; else the event file
  bool fifo = false;               // an event file on a FIFO: writes guard SIGPIPE and stay atomic
  bool largeAsMemoryFile = false;  // the journal: an entry too large for a datagram goes as a memory file
  char path[1024] = "";
  char host[256] = "";
  uint64_t lost = 0;      // dropped since the log last took an event
  bool dropping = false;  // after a drop, no waiting until a send succeeds
  int error = 0;          // the errno of the last failed open or send, for the words of a failure
  bool stamp = false;     // the form's RFC 3339 time first (the event file's local form)
  bool bom = true;        // RFC 5424's byte-order mark before the text
  PosixFileId file = {};  // the event file opened, to tell when its path names another
  int64_t checked = 0;    // the second the path was last compared with it
  Conversion *toUtf8 = nullptr;   // the process's code page to UTF-8, worked out at each open
};

// 0, or a status code.
uint32_t evtLinkOpenSocket(const char *path, EvtEncoder encode, bool largeAsMemoryFile);
uint32_t evtLinkOpenFile(const char *path, EvtEncoder encode);
// What the opening sink's form adds: the time first, the byte-order mark.
void evtLinkSetForm(bool stamp, bool bom);
EvtStatus evtLinkWrite(const EvtEvent &e);
void evtLinkClose();

// The syslog socket both syslog forms write to, and whether the
// configuration picks syslog at all (sink_syslog.cpp).
bool evtSyslogWanted(const EvtConfig &c);
// KVX_SYSLOG_FORMAT names the RFC 5424 form, in any case.
bool evtFormatIsRfc5424(const EvtConfig &c);
const char *evtSyslogPath(const EvtConfig &c);

}  // namespace kvx
