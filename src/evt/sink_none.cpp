// KVX_EVENTLOG=none: events are kept nowhere, and nothing is said about it.
// The row comes first, so it holds on Windows too.
#include <cstring>

#include "evt/sink.h"

namespace kvx {
namespace {

bool wants(const EvtConfig &c) { return !std::strcmp(c.log, "none"); }
const char *where(const EvtConfig &) { return "nowhere (KVX_EVENTLOG=none)"; }
uint32_t open(const EvtConfig &) { return 0; }
EvtStatus write(const EvtEvent &) { return {false, 0, false}; }
void close() {}

}  // namespace

extern const EvtSink kSinkNone = {"none", wants, where, open, write, close};

}  // namespace kvx
