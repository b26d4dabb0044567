// Event-log settings and the event-log hook. The hook stores each message as
// the last message, filters it by flags and level, registers the event source
// once per process and reports one event record.
#pragma once
#include <cstdint>

namespace kvx {

const char *evtDlcOverride();      // the install-directory override ("" when none)
const char *evtMsgFileOverride();  // the message-file override ("" when none)
const char *evtLevelName();        // one of "none" "brief" "normal" "full"

void evtHook(uint32_t flags, int number, const char *text);
void evtResetForTests();           // tests only: settings and set-up state as at load

}  // namespace kvx
