// The link the sinks that move bytes share: one descriptor, to a socket or
// to the event file, with what every one of them needs of it: a full queue is
// waited for a few milliseconds and then counted lost, and the count is told
// first once the log takes events again. The socket sinks also share their
// socket here: a daemon restarted on the same name is reconnected once. The
// event file's own behaviour lives in sink_file.cpp.
#pragma once
#include <cstddef>
#include <cstdint>

#include "evt/sink.h"
#include "evt/sink_wire.h"

namespace kvx {

// The link's state; a member of the module's record (evt_internal.h).
struct EvtLink {
  int fd = -1;
  EvtEncoder encode = nullptr;     // the form the sink that opened it writes
  bool datagram = false;           // a socket; else the event file
  bool largeAsMemoryFile = false;  // the journal: an entry too large for a datagram goes as a memory file
  char path[1024] = "";            // the socket's path or HOST:PORT, or the event file
  char host[256] = "";
  uint64_t lost = 0;             // dropped since the log last took an event
  bool dropping = false;         // after a drop, no waiting until a send succeeds
  int error = 0;                 // the errno of the last failed open or send, for the words of a failure
  bool bom = true;               // RFC 5424's byte-order mark before the text
  Conversion *toUtf8 = nullptr;  // the process's code page to UTF-8, worked out at each open
};

// One attempt to hand `n` bytes over through the link, waiting once for room
// when mayWait: 0, or the errno of the failure.
using EvtDeliver = int (*)(const char *p, size_t n, bool mayWait);

extern const char kEvtLibraryVersion[];  // as RFC 5424's origin names it

// An errno as the Windows status code the log answers.
uint32_t evtLinkStatusOf(int e);
// The words of a failure's errno: the system's, or the refusal of a link.
const char *evtLinkReason(int e);
// A failure's errno kept for its words, as a status code.
uint32_t evtLinkFailed(int e);
// A path the link cannot name is "not found", as a missing one: 0, or a status.
uint32_t evtLinkCheckPath(const char *path);
// The link just opened on `path` (fd set): 0, or the status of its failure.
uint32_t evtLinkOpened(const char *path, int openError);
// Whether an errno is a queue that is full for now.
bool evtLinkQueueFull(int e);
// A full queue is waited for once, a few milliseconds, unless mayWait is off.
bool evtLinkWaitForRoom(int e, bool *mayWait);
// The event's source as a syslog tag: safe for a header, cut to the buffer.
void evtLinkTag(const char *source, char *tag, size_t size);
// Encodes `e` (and first the notice of the events lost) and hands it over.
EvtStatus evtLinkSend(const EvtEvent &e, const EvtForm &form, EvtDeliver deliver);
// Closes the descriptor, by the way it was opened.
void evtLinkClose();

// The socket sinks: a datagram socket on a local path, or to HOST:PORT over
// UDP where the platform has no local ones. 0, or a status code.
uint32_t evtLinkOpenSocket(const char *path, EvtEncoder encode, bool largeAsMemoryFile);
void evtLinkSetBom(bool bom);
EvtStatus evtLinkWrite(const EvtEvent &e);

// The syslog socket both syslog forms write to, and whether the
// configuration picks syslog at all (sink_syslog.cpp).
bool evtSyslogWanted(const EvtConfig &c);
// KVX_SYSLOG_FORMAT names the RFC 5424 form, in any case.
bool evtFormatIsRfc5424(const EvtConfig &c);
const char *evtSyslogPath(const EvtConfig &c);

}  // namespace kvx
