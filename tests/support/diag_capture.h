// The event-log failures as the event-log tests record them: (id, code, text)
// read from the arguments of the diagnostics the event-log code emits.
#pragma once
#include <cstdint>

namespace kvx::test {

using EvtFailureRecorder = void (*)(int id, uint32_t code, const char *text);
void captureEvtFailures(EvtFailureRecorder recorder);  // null: they go out as messages again

}  // namespace kvx::test
