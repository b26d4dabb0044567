// KVX_EVENTLOG=relp://HOST:PORT: RFC 5424 frames over RELP through librelp,
// through the queue and sender thread of remote.cpp. A frame leaves the
// queue when librelp has taken it into its window of unacknowledged frames,
// which it keeps until the collector acknowledges each and sends again after
// a reconnect, so a collector restart loses nothing the queue held. A build
// without librelp keeps the row, so naming it says that this build has none.
#include <cerrno>
#include <cstdio>

#include "evt/evt_internal.h"
#include "evt/remote.h"
#include "evt/sink.h"
#include "mem/pool.h"
#include "os/os.h"

#if KVX_HAVE_RELP
extern "C" {  // the header declares C functions without saying so
#include <librelp.h>
}

namespace kvx {
namespace {

constexpr unsigned kTimeoutSeconds = 5;  // librelp waits this long for an answer before it calls the session broken

struct Relp {
  relpEngine_t *engine = nullptr;
  relpClt_t *client = nullptr;
  bool connected = false;
  bool everConnected = false;  // a client that never connected is made again, not reconnected
};

Relp *relpOf(EvtRemote *r) { return static_cast<Relp *>(evtRemoteConn(r).settings); }

int fail(EvtRemote *r, const char *step, relpRetVal rc) {
  EvtRemoteConn &c = evtRemoteConn(r);
  std::snprintf(c.why, sizeof c.why, "RELP with %s: %s (librelp error %d)", c.hostPort, step, static_cast<int>(rc));
  return ECONNREFUSED;
}

void quiet(char *, ...) {}  // librelp's debug lines: the engine calls this unconditionally

// librelp's words for a failure, kept for the notice of the outage.
void onError(void *user, char *object, char *message, relpRetVal rc) {
  EvtRemoteConn &c = evtRemoteConn(static_cast<EvtRemote *>(user));
  std::snprintf(c.why, sizeof c.why, "RELP with %s: %s (%s, librelp error %d)", c.hostPort, message ? message : "",
                object ? object : "", static_cast<int>(rc));
}

// The engine and its client, made once and kept across reconnects: the
// client's window holds what the collector has not yet acknowledged.
int connect(EvtRemote *r) {
  EvtRemoteConn &c = evtRemoteConn(r);
  Relp *p = relpOf(r);
  if (!p) {
    p = static_cast<Relp *>(sysAlloc(sizeof(Relp), kSrcEvtRemote, __LINE__));
    if (!p) return fail(r, "setting up", RELP_RET_OUT_OF_MEMORY);
    *p = Relp{};
    c.settings = p;
  }
  relpRetVal rc = RELP_RET_OK;
  if (!p->engine) {
    if ((rc = relpEngineConstruct(&p->engine)) != RELP_RET_OK) return fail(r, "setting up", rc);
    relpEngineSetDbgprint(p->engine, quiet);
    relpEngineSetOnErr(p->engine, onError);
    relpEngineSetEnableCmd(p->engine, reinterpret_cast<unsigned char *>(const_cast<char *>("syslog")),
                           eRelpCmdState_Required);
  }
  if (p->client && !p->everConnected) relpEngineCltDestruct(p->engine, &p->client);
  if (!p->client) {
    if ((rc = relpEngineCltConstruct(p->engine, &p->client)) != RELP_RET_OK) return fail(r, "setting up", rc);
    relpCltSetUsrPtr(p->client, r);
    relpCltSetTimeout(p->client, kTimeoutSeconds);
    relpCltSetConnTimeout(p->client, 2);
    rc = relpCltConnect(p->client, 0, reinterpret_cast<unsigned char *>(c.port),
                        reinterpret_cast<unsigned char *>(c.host));
  } else {
    rc = relpCltReconnect(p->client);  // sends the unacknowledged window again
  }
  if (rc != RELP_RET_OK) return fail(r, "cannot connect", rc);
  p->connected = p->everConnected = true;
  return 0;
}

int send(EvtRemote *r, const char *msg, size_t n) {
  Relp *p = relpOf(r);
  relpRetVal rc = relpCltSendSyslog(p->client, reinterpret_cast<unsigned char *>(const_cast<char *>(msg)), n);
  if (rc == RELP_RET_OK) return 0;
  fail(r, "the session broke", rc);
  p->connected = false;
  return EPIPE;
}

bool whole(EvtRemote *r) { return relpOf(r) && relpOf(r)->connected; }

// The connection ends with the client only: kept, it sends its window again.
void disconnect(EvtRemote *) {}

void destroy(EvtRemote *r) {
  Relp *p = relpOf(r);
  if (!p) return;
  if (p->client) relpEngineCltDestruct(p->engine, &p->client);  // waits for the collector's last answers
  if (p->engine) relpEngineDestruct(&p->engine);
  sysFree(p, kSrcEvtRemote, __LINE__);
  evtRemoteConn(r).settings = nullptr;
}

// The child's copy of the parent's session: left alone, nothing sent on it.
void abandon(EvtRemote *r) { evtRemoteConn(r).settings = nullptr; }

constexpr EvtRemoteLink kRelp = {"relp", false, true, connect, send, whole, disconnect, abandon, destroy};

uint32_t open(const EvtConfig &c) { return evtRemoteOpen(kRelp, c.log); }

}  // namespace
}  // namespace kvx
#else
namespace kvx {
namespace {
uint32_t open(const EvtConfig &c) { return evtRemoteMissing(c, "RELP", "librelp"); }
}  // namespace
}  // namespace kvx
#endif

namespace kvx {
namespace {
bool wants(const EvtConfig &c) { return evtRemoteWants(c, "relp"); }
}  // namespace

extern const EvtSink kSinkRelp = {"relp", wants, evtRemoteWhere, open, evtRemoteWrite, evtRemoteClose};

}  // namespace kvx
