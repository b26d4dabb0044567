// Start-up: the system-globals block filled in, the paths of the diagnostic
// entry installed, the message context created with the library's hooks, the
// global pool. The records themselves belong to their modules (the block to
// fs, the registry to msg, the stub set to diag).
#pragma once
#include <cstdint>

#include "diag/diag.h"
#include "fs/file.h"
#include "mem/pool.h"
#include "msg/context.h"

namespace kvx {

// Start-up, in order: globals block, the diagnostic paths, message context
// with the library's hooks, global pool, conversion map. Run on process
// attach only (by the api layer's start-up, which the library entry calls).
// Without a context (no memory at start-up) every message operation returns
// at once: the formatter gives an empty text and flags 0, the routing reports
// the message dropped.
void coreStartup();
void coreResetForTests();  // tests only: frees the records, runs start-up again

}  // namespace kvx
