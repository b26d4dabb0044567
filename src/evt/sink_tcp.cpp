// KVX_EVENTLOG=tcp://HOST:PORT: RFC 5424 frames, octet-counted (RFC 6587),
// over a plain TCP stream to a central collector, through the queue and
// sender thread of remote.cpp. Frames the stream took before it broke and
// the collector never read cannot be seen by a sender: those sent since the
// stream was last seen whole are counted lost.
#include "evt/remote.h"
#include "evt/sink.h"
#include "os/os.h"

namespace kvx {
namespace {

constexpr EvtRemoteLink kTcp = {
    "tcp",
    true,
    false,
    evtRemoteStreamConnect,
    evtRemoteStreamSend,
    evtRemoteStreamWhole,
    evtRemoteStreamClose,
    evtRemoteStreamClose,  // the child's copy of the socket: closing it leaves the parent's open
    nullptr,
};

bool wants(const EvtConfig &c) { return evtRemoteWants(c, "tcp"); }
uint32_t open(const EvtConfig &c) { return evtRemoteOpen(kTcp, c.log); }

}  // namespace

extern const EvtSink kSinkTcp = {"tcp", wants, evtRemoteWhere, open, evtRemoteWrite, evtRemoteClose};

}  // namespace kvx
