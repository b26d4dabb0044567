// The memory checker behind sysAlloc and sysFree: guard words around every
// block, allocation records under owner nodes, a log of stomps and leaks.
// Never started by the library itself; tests and the CLI start it.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kvx {

extern uint32_t g_memchkState;  // tracking, guarding and halted bits; 0 while off
inline bool memchkActive() { return g_memchkState != 0; }

void *memchkAlloc(size_t size, const char *file, int line);  // only while active
void memchkFree(void *p, const char *file, int line);        // only while active
void memchkResetForTests();  // tests only: off, records dropped

}  // namespace kvx
