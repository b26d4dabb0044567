// The thread's context: named values a caller attaches to every event of
// the current thread until it removes them (a request id, a user, a job).
// Copied at the call, kept per thread (no lock), forgotten in a child after
// fork. Each becomes a field of the event as a named argument does.
#pragma once
#include <cstddef>
#include <cstdint>

#include "evt/sink.h"

namespace kvx {

constexpr int kEvtContextMax = 8;            // fields per thread
constexpr size_t kEvtContextValueMax = 255;  // bytes of a value

// Sets (or, with a null value, removes) a field of this thread's context:
// 0, or 1 with a line on the console when the name is no field name, the
// value is longer than kEvtContextValueMax or the thread has kEvtContextMax
// fields already (the context is then unchanged).
int evtSetField(const char *name, const char *value);
void evtClearFields();
// This thread's fields into out (room entries): their count.
uint16_t evtContextFields(EvtField *out, uint16_t room);

}  // namespace kvx
