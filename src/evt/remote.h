// What the sinks to a central collector (tcp://, tls://, relp://) share: a
// bounded queue of encoded frames and one sender thread that empties it, so
// the caller never waits on the network. Each sink gives the thread its
// transport (EvtRemoteLink); the queue, the reconnect with back-off, the lost
// count, the notices and the drain at exit are written once here.
#pragma once
#include <cstddef>
#include <cstdint>

#include "evt/sink.h"

namespace kvx {

struct EvtRemote;

// A transport, called on the sender thread only. Each failure answers an
// errno and may leave words for the user in r->why.
struct EvtRemoteLink {
  const char *scheme;  // "tcp", "tls", "relp": the URL's scheme
  bool octetCounted;   // the queue frames each event as "LEN SP MSG" (RFC 6587)
  bool acknowledged;   // a sent frame is the collector's (RELP); else a broken stream loses the last sent
  int (*connect)(EvtRemote *r);
  // The whole frame sent, waiting as long as evtRemoteMayWait allows: 0 or an errno.
  int (*send)(EvtRemote *r, const char *p, size_t n);
  // Whether the connection still stands (the collector has not closed it);
  // what it sent unasked is read and dropped.
  bool (*whole)(EvtRemote *r);
  void (*disconnect)(EvtRemote *r);
  void (*abandon)(EvtRemote *r);  // in a child after fork: forget the connection, send nothing on it
  void (*finish)(EvtRemote *r);   // or null: what outlives a connection, ended as the sender stops
};

// The part of the sender's state the transports use.
struct EvtRemoteConn {
  char hostPort[256];  // HOST:PORT as given, [IPv6]:PORT for an address
  char host[256];      // HOST alone, brackets removed
  char port[8];
  int fd = -1;               // the stream, where the transport has one of its own
  void *session = nullptr;   // the transport's own session
  void *settings = nullptr;  // what the transport keeps from one connection to the next
  char why[400] = "";        // the words of the last failure
  // tls://: the certificate files, read from the environment at open
  char caFile[1024] = "", certFile[1024] = "", keyFile[1024] = "";
};

EvtRemoteConn &evtRemoteConn(EvtRemote *r);
// Whether a transport may go on waiting for the collector: false once the
// drain at close ran out of time.
bool evtRemoteMayWait(EvtRemote *r);
// A wait of a stream socket of its own, in slices, while evtRemoteMayWait:
// 0 once ready, or ETIMEDOUT.
int evtRemoteWaitStream(EvtRemote *r, int fd, bool write);

// A plain TCP stream to conn.hostPort, the transport of tcp:// and what
// tls:// runs over: each a transport slot as it stands.
int evtRemoteStreamConnect(EvtRemote *r);
int evtRemoteStreamSend(EvtRemote *r, const char *p, size_t n);
bool evtRemoteStreamWhole(EvtRemote *r);
void evtRemoteStreamClose(EvtRemote *r);

// The sink slots of a remote destination: open reads HOST:PORT after the
// scheme and the queue's settings, starts nothing yet (the thread starts
// with the first event); write encodes and queues; close drains.
uint32_t evtRemoteOpen(const EvtRemoteLink &link, const char *url);
EvtStatus evtRemoteWrite(const EvtEvent &e);
void evtRemoteClose();
// The events of the destination in force still queued, and those lost and
// not yet told to the collector (all 0 when no remote destination is open).
struct EvtRemoteCounts {
  uint64_t queued, lost;
};
EvtRemoteCounts evtRemoteCounts();
// The text after "SCHEME://", or null when url is not of the scheme.
const char *evtRemoteTarget(const char *url, const char *scheme);
// The slots every collector sink fills alike: a URL of its scheme picks it
// where the platform has stream sockets, and it writes where the URL says.
bool evtRemoteWants(const EvtConfig &c, const char *scheme);
const char *evtRemoteWhere(const EvtConfig &c);
// The open of a collector sink this build was made without: said in words
// ("this build of kvxlog has no TLS sink (it was built without GnuTLS)").
uint32_t evtRemoteMissing(const EvtConfig &c, const char *sink, const char *library);

}  // namespace kvx
