// The memory checker behind sysAlloc and sysFree: guard words around every
// block, allocation records under owner nodes, a log of stomps and leaks.
// Never started by the library itself; tests and the CLI start it. Its own
// memory comes straight from the platform, never through sysAlloc.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kvx {

// State word bits.
enum : uint32_t {
  kMemchkTracking = 1,  // allocations are recorded
  kMemchkGuarding = 2,  // recorded, and every block carries guard words
  kMemchkHalted = 4,    // a stomp was found, or blocks were retained at the stop
};

// Option indexes for memchkSetOption.
enum : int {
  kMemchkOptSweepInterval = 1,  // guarding: sweep before every Nth allocation (0 and 1: every one)
  kMemchkOptFalseLeaks = 2,     // list known false leaks in the leak report
  kMemchkOptTrace = 3,          // log every allocation and free
  kMemchkOptHexDump = 4,        // dump the bytes of damaged blocks
};

extern uint32_t g_memchkState;  // 0 while off: the wrappers then make no call in here
inline bool memchkActive() { return g_memchkState != 0; }

// Start: mode 0, 1 (tracking) or 2 (guarding); append to the log instead of
// rewriting it; name, when not null or empty, keeps only allocations whose
// source name's last component begins with it. 1 started, 0 refused.
int memchkStart(int mode, int append, const char *name);
int memchkSetOption(int index, int value);  // 1 stored, 0 refused
void memchkMarkFalseLeak();                  // the next tracked allocation lives until the end
void memchkSweep(const char *file, int line);
void memchkStop(const char *file, int line);  // final report; frees the records; closes the log

// The hooks of the system wrappers. Track takes the whole system block and
// returns the address for the caller; untrack takes the caller's address and
// returns the start of the system block to free (null: leave it allocated).
void *memchkTrack(void *owner, void *addr, size_t size, const char *file, int line);
void *memchkUntrack(void *owner, void *addr, const char *file, int line);
void memchkUntrackOwner(void *owner, const char *file, int line);  // an owner's memory went back at once

// sysAlloc and sysFree hand over to these while memchkActive().
void *memchkAlloc(size_t size, const char *file, int line);
void memchkFree(void *p, const char *file, int line);

void memchkResetForTests();          // tests only: off, records dropped, log closed
uint32_t memchkCallsForTests();      // tests only: calls of memchkAlloc and memchkFree so far

}  // namespace kvx
