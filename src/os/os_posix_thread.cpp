// Threads on Linux, for the library's own workers (the asynchronous writer):
// start one, wait for its end, and the hooks that run around fork().
#ifndef _WIN32
#include <pthread.h>

#include "os/os_posix_io.h"

namespace kvx {
namespace {

struct Start {
  void (*body)(void *);
  void *arg;
};

void *run(void *p) {
  Start s = *static_cast<Start *>(p);
  osFree(p);
  s.body(s.arg);
  return nullptr;
}

}  // namespace

OsHandle posixThreadStart(void (*body)(void *), void *arg) {
  auto *s = static_cast<Start *>(osAlloc(sizeof(Start)));
  if (!s) return kOsBadHandle;
  *s = {body, arg};
  pthread_t t;
  if (pthread_create(&t, nullptr, run, s) != 0) {
    osFree(s);
    return kOsBadHandle;
  }
  return static_cast<OsHandle>(t);
}

void posixThreadJoin(OsHandle t) { pthread_join(static_cast<pthread_t>(t), nullptr); }

void posixAtFork(void (*prepare)(), void (*parent)(), void (*child)()) { pthread_atfork(prepare, parent, child); }

}  // namespace kvx
#endif
