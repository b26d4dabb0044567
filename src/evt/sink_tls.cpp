// KVX_EVENTLOG=tls://HOST:PORT: the octet-counted RFC 5424 frames of tcp://
// over TLS (RFC 5425) with GnuTLS, through the queue and sender thread of
// remote.cpp. The collector's certificate is checked against KVX_TLS_CA_FILE
// (else the system's CAs) and must name HOST; KVX_TLS_CERT_FILE and
// KVX_TLS_KEY_FILE give a client certificate. A failed handshake is an
// outage told once, with GnuTLS's reason. A build without GnuTLS keeps the
// row, so naming it says that this build has none.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "evt/evt_internal.h"
#include "evt/remote.h"
#include "evt/sink.h"
#include "mem/pool.h"
#include "os/os.h"

#if KVX_HAVE_TLS
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

namespace kvx {
namespace {

constexpr int kHandshakeMs = 5000;

struct Tls {
  gnutls_session_t session = nullptr;
  gnutls_certificate_credentials_t cred = nullptr;
};

Tls *tlsOf(EvtRemote *r) { return static_cast<Tls *>(evtRemoteConn(r).session); }

// The stream through the platform table, as GnuTLS reads and writes it.
ssize_t push(gnutls_transport_ptr_t fd, const void *p, size_t n) {
  return osStreamSend(static_cast<int>(reinterpret_cast<intptr_t>(fd)), p, static_cast<uint32_t>(n));
}
ssize_t pull(gnutls_transport_ptr_t fd, void *p, size_t n) {
  return osStreamReceive(static_cast<int>(reinterpret_cast<intptr_t>(fd)), p, static_cast<uint32_t>(n));
}
int pullTimeout(gnutls_transport_ptr_t fd, unsigned ms) {
  return osWaitReadable(static_cast<int>(reinterpret_cast<intptr_t>(fd)), static_cast<int>(ms)) ? 1 : 0;
}

void release(EvtRemote *r) {
  EvtRemoteConn &c = evtRemoteConn(r);
  if (Tls *t = tlsOf(r)) {
    if (t->session) gnutls_deinit(t->session);
    if (t->cred) gnutls_certificate_free_credentials(t->cred);
    sysFree(t, kSrcEvtRemote, __LINE__);
  }
  c.session = nullptr;
  evtRemoteStreamClose(r);
}

int fail(EvtRemote *r, const char *step, int rc) {
  EvtRemoteConn &c = evtRemoteConn(r);
  std::snprintf(c.why, sizeof c.why, "TLS with %s: %s: %s", c.hostPort, step, gnutls_strerror(rc));
  release(r);
  return EPROTO;
}

// The handshake on the non-blocking stream, for kHandshakeMs at most.
int handshake(EvtRemote *r, gnutls_session_t s, int fd) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHandshakeMs);
  for (;;) {
    int rc = gnutls_handshake(s);
    if (rc == GNUTLS_E_SUCCESS || gnutls_error_is_fatal(rc)) return rc;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0 || !evtRemoteMayWait(r)) return GNUTLS_E_TIMEDOUT;
    int ms = left > 100 ? 100 : static_cast<int>(left);
    if (gnutls_record_get_direction(s)) osWaitWritable(fd, ms);
    else osWaitReadable(fd, ms);
  }
}

int connect(EvtRemote *r) {
  if (int e = evtRemoteStreamConnect(r)) return e;
  EvtRemoteConn &c = evtRemoteConn(r);
  auto *t = static_cast<Tls *>(sysAlloc(sizeof(Tls), kSrcEvtRemote, __LINE__));
  if (!t) return fail(r, "setting up", GNUTLS_E_MEMORY_ERROR);
  *t = Tls{};
  c.session = t;
  int rc = gnutls_certificate_allocate_credentials(&t->cred);
  if (rc < 0) return fail(r, "setting up", rc);
  rc = c.caFile[0] ? gnutls_certificate_set_x509_trust_file(t->cred, c.caFile, GNUTLS_X509_FMT_PEM)
                   : gnutls_certificate_set_x509_system_trust(t->cred);
  if (rc <= 0)
    return fail(r, c.caFile[0] ? "KVX_TLS_CA_FILE" : "the system's CAs", rc ? rc : GNUTLS_E_NO_CERTIFICATE_FOUND);
  if (c.certFile[0] || c.keyFile[0]) {
    rc = gnutls_certificate_set_x509_key_file(t->cred, c.certFile, c.keyFile[0] ? c.keyFile : c.certFile,
                                              GNUTLS_X509_FMT_PEM);
    if (rc < 0) return fail(r, "KVX_TLS_CERT_FILE and KVX_TLS_KEY_FILE", rc);
  }
  if ((rc = gnutls_init(&t->session, GNUTLS_CLIENT | GNUTLS_NONBLOCK)) < 0) return fail(r, "setting up", rc);
  gnutls_session_t s = t->session;
  if ((rc = gnutls_set_default_priority(s)) < 0 ||
      (rc = gnutls_credentials_set(s, GNUTLS_CRD_CERTIFICATE, t->cred)) < 0)
    return fail(r, "setting up", rc);
  // A name goes as the server name; the certificate must name HOST (a name or an address).
  if (std::strspn(c.host, "0123456789.:abcdefABCDEF") != std::strlen(c.host) || !std::strchr(c.host, '.'))
    gnutls_server_name_set(s, GNUTLS_NAME_DNS, c.host, std::strlen(c.host));
  gnutls_session_set_verify_cert(s, c.host, 0);
  gnutls_transport_set_ptr(s, reinterpret_cast<gnutls_transport_ptr_t>(static_cast<intptr_t>(c.fd)));
  gnutls_transport_set_push_function(s, push);
  gnutls_transport_set_pull_function(s, pull);
  gnutls_transport_set_pull_timeout_function(s, pullTimeout);
  rc = handshake(r, s, c.fd);
  if (rc == GNUTLS_E_CERTIFICATE_VERIFICATION_ERROR) {
    gnutls_datum_t out{};
    unsigned status = gnutls_session_get_verify_cert_status(s);
    if (gnutls_certificate_verification_status_print(status, GNUTLS_CRT_X509, &out, 0) == 0) {
      std::snprintf(c.why, sizeof c.why, "TLS handshake with %s failed: %s", c.hostPort,
                    reinterpret_cast<const char *>(out.data));
      gnutls_free(out.data);
      release(r);
      return EPROTO;
    }
  }
  if (rc < 0) return fail(r, "handshake failed", rc);
  return 0;
}

int send(EvtRemote *r, const char *p, size_t n) {
  EvtRemoteConn &c = evtRemoteConn(r);
  gnutls_session_t s = tlsOf(r)->session;
  while (n) {
    ssize_t w = gnutls_record_send(s, p, n);
    if (w > 0) {
      p += w, n -= static_cast<size_t>(w);
      continue;
    }
    if (w == GNUTLS_E_AGAIN || w == GNUTLS_E_INTERRUPTED) {
      if (evtRemoteWaitStream(r, c.fd, true) == 0) continue;
      w = GNUTLS_E_TIMEDOUT;
    }
    std::snprintf(c.why, sizeof c.why, "TLS to %s: %s", c.hostPort, gnutls_strerror(static_cast<int>(w)));
    return EPIPE;
  }
  return 0;
}

bool whole(EvtRemote *r) {
  EvtRemoteConn &c = evtRemoteConn(r);
  char unasked[512];
  for (int i = 0; i < 64; ++i) {
    ssize_t got = gnutls_record_recv(tlsOf(r)->session, unasked, sizeof unasked);
    if (got > 0) continue;
    if (got == GNUTLS_E_AGAIN || got == GNUTLS_E_INTERRUPTED) return true;
    std::snprintf(c.why, sizeof c.why, "TLS with %s: %s", c.hostPort,
                  got == 0 ? "the collector closed the connection" : gnutls_strerror(static_cast<int>(got)));
    return false;
  }
  return true;
}

void disconnect(EvtRemote *r) {
  if (Tls *t = tlsOf(r))
    if (t->session) gnutls_bye(t->session, GNUTLS_SHUT_WR);  // once, without waiting
  release(r);
}

// The child's copy: its socket closed, the session left as it is (the parent's to end).
void abandon(EvtRemote *r) { evtRemoteStreamClose(r); }

constexpr EvtRemoteLink kTls = {"tls", true, false, connect, send, whole, disconnect, abandon, nullptr};

uint32_t open(const EvtConfig &c) { return evtRemoteOpen(kTls, c.log); }

}  // namespace
}  // namespace kvx
#else
namespace kvx {
namespace {
uint32_t open(const EvtConfig &c) { return evtRemoteMissing(c, "TLS", "GnuTLS"); }
}  // namespace
}  // namespace kvx
#endif

namespace kvx {
namespace {
bool wants(const EvtConfig &c) { return evtRemoteWants(c, "tls"); }
}  // namespace

extern const EvtSink kSinkTls = {"tls", wants, evtRemoteWhere, open, evtRemoteWrite, evtRemoteClose};

}  // namespace kvx
