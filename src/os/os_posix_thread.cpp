// The hooks that run around fork(), for the asynchronous writer's queue.
#ifndef _WIN32
#include <pthread.h>

#include "os/os_posix_io.h"

namespace kvx {

void posixAtFork(void (*prepare)(), void (*parent)(), void (*child)()) { pthread_atfork(prepare, parent, child); }

}  // namespace kvx
#endif
