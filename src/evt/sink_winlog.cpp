// The Windows Event Log, through the platform table's event calls: the event
// source is opened for each event and closed after it, so no handle outlives
// a call. A test's table with event calls of its own lands here too.
#include "evt/sink.h"
#include "os/os.h"

namespace kvx {
namespace {

// The platform has an event log of its own (Linux fills no event calls); it
// takes every name the rows before it left.
bool wants(const EvtConfig &) { return osApi().eventReport != nullptr; }
const char *where(const EvtConfig &) { return "the Application event log"; }
uint32_t open(const EvtConfig &) { return 0; }
void close() {}

EvtStatus write(const EvtEvent &e) {
  OsHandle handle = osEventRegister(e.source);
  if (!handle) return {true, osLastError(), true};
  int written = osEventReport(handle, e.type, e.category, e.id, e.count, const_cast<const char **>(e.strings));
  uint32_t error = written ? 0 : osLastError();  // before the close can change it
  osEventDeregister(handle);
  return {!written, error, false};
}

}  // namespace

extern const EvtSink kSinkWinlog = {"Windows Event Log", wants, where, open, write, close};

}  // namespace kvx
