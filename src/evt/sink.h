// One event as every destination takes it, and the small interface each
// destination fills: does this configuration pick me, open, write, close.
// The list in sinks.cpp is the only place that names them all; a new
// destination is one sink_*.cpp file and one row there.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kvx {

// A named value of an event: an argument the message's text names with a note
// ("%s<job>"), or a field of the thread's context. The name is as written (a
// letter, then letters, digits and underscores); each form spells it its way.
struct EvtField {
  const char *name;
  uint16_t nameLength;
  const char *value;  // in the process's code page, like the text
  uint16_t valueLength;
  bool number;   // an integer directive's argument: a number in JSON
  bool context;  // the thread's context, not the message's argument
};

// One event, as the hook builds it and every destination takes it. The hook
// fills what the message says (the first six fields); evtWrite adds what the
// process says (sequence, time, pid) before the destination sees it. A new
// field gets its default here, so every place that builds one stays as it is.
struct EvtEvent {
  uint16_t type = 0;  // kEvtType* (evt_types.h)
  uint16_t category = 0;
  uint32_t id = 0;          // the event identifier
  const char *source = "";  // the event source name
  uint16_t count = 0;       // the strings: the text, then further ones (blank ones add nothing)
  const char *const *strings = nullptr;
  uint32_t sequence = 0;  // counts the process's events from 1
  int64_t seconds = 0;    // when it was reported, UTC
  int32_t micros = 0;
  int pid = 0;
  uint64_t lost = 0;  // nonzero: not an event but the notice that this many were lost
  uint16_t fieldCount = 0;  // the message's named arguments, then the thread's context
  const EvtField *fields = nullptr;
  const char *identifier = nullptr;  // the syslog identifier when it is not the source (the plain one)
  const char *messageId = nullptr;   // a catalog message's MESSAGE_ID (evt/message_id.h), or null
  const char *name = nullptr;        // the name its catalog source gave it, or null
};

// The environment values that pick the destination, read together and
// compared as one text: a change of any opens the destination anew.
struct EvtConfig {
  const char *log;            // KVX_EVENTLOG: "", "journal", "syslog", "file:PATH", ...
  const char *syslogSocket;   // KVX_SYSLOG_SOCKET
  const char *journalSocket;  // KVX_JOURNAL_SOCKET
  const char *format;         // KVX_SYSLOG_FORMAT
  const char *fileFormat;     // KVX_FILE_FORMAT
  const char *syslogBom;      // KVX_SYSLOG_BOM
  const char *identifier;     // KVX_SYSLOG_IDENTIFIER
  char named[1100];           // the values joined; "" when they did not fit
};

// A write's result: failed with a Windows status code (which may be 0, as
// the event log can say); `opening` when it is the destination or the event
// source that could not be opened rather than the event that failed.
struct EvtStatus {
  bool failed;
  uint32_t code;
  bool opening;
};

struct EvtSink {
  const char *name;                            // as `kvxlog events` shows it
  bool (*wants)(const EvtConfig &cfg);         // does this configuration pick me?
  const char *(*where)(const EvtConfig &cfg);  // the socket or file it writes to, or a description
  uint32_t (*open)(const EvtConfig &cfg);      // 0, or a status code
  EvtStatus (*write)(const EvtEvent &e);       // waits a few milliseconds at most
  void (*close)();
};

// The platform's own event log (sink_winlog.cpp), where the table has its calls.
extern const EvtSink kSinkWinlog;

// The environment's destination values as they stand now.
void evtReadConfig(EvtConfig *cfg);
// The one choice of a destination, for the library and for `kvxlog events`;
// null when the configuration names none that exists (an unknown KVX_EVENTLOG).
const EvtSink *evtChooseSink(const EvtConfig &cfg);
// KVX_EVENTLOG=none (in any case): no event, no set-up, nothing said.
bool evtEventsOff();
// KVX_SYSLOG_IDENTIFIER=plain: the syslog identifier is the caller's source
// without the library's ending ("bk", not "bk_KAVEX").
bool evtPlainIdentifier();

// Completes the event and hands it to the destination in force, opened or
// renewed when the configuration changed; single strings get " " as their
// second, more than 25 keep the first 25.
EvtStatus evtWrite(const EvtEvent &e);

void evtSinkClose();  // closes the destination and forgets its counts, as at load

// Tests: a sink of the test build's own, asked before the list until the
// destination is closed (tests/evt/sink_memory.cpp).
void evtAddSinkForTests(const EvtSink *sink);

}  // namespace kvx
