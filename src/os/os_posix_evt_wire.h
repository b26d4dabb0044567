// How one event is written for each Linux destination: the local syslog line,
// RFC 5424 syslog, and the journal's native field list. Pure formatting into a
// buffer that grows on the heap when a text outgrows its stack part; it never
// writes past what it holds and never makes a system call.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kvx {

// One event as every form needs it.
struct EvtWireEvent {
  int severity;          // 3 error, 4 warning, 6 information
  uint32_t id;           // the event identifier
  const char *tag;       // the source, already safe for a syslog header
  int pid;
  uint32_t sequence;     // counts the process's events from 1
  uint16_t count;        // the strings: the text, then further ones (blank ones add nothing)
  const char *const *strings;
  uint64_t lost;         // nonzero: not an event but the notice that this many were lost
};

// An output buffer: the stack part first, then the heap. `failed` when the
// heap would not grow; what fitted is kept.
struct EvtWireBuf {
  char *data;
  size_t len, cap;
  bool onHeap, failed;
  char stack[8192];
};
void evtWireInit(EvtWireBuf *b);
void evtWireFree(EvtWireBuf *b);

constexpr size_t kEvtSyslogMax = 8192;  // a default rsyslog takes up to 8 KiB a message
inline constexpr char kEvtCutMark[] = " [cut]";

// The local form: <PRI>TAG[PID]: event ID: TEXT, line breaks as spaces, at
// most `limit` bytes (cut with the mark), a newline at the end when asked.
void evtWireLocal(const EvtWireEvent &e, size_t limit, bool newline, EvtWireBuf *out);
// RFC 5424: <PRI>1 TIMESTAMP HOST APP PROCID MSGID [origin ...][meta sequenceId="N"] BOM MSG,
// MSG in UTF-8 (a byte that is not UTF-8 is taken as ISO8859-1), at most `limit` bytes.
void evtWireRfc5424(const EvtWireEvent &e, const char *host, const char *version, size_t limit, bool newline,
                    EvtWireBuf *out);
// The journal: NAME=value lines; a value holding a line break in the
// length-prefixed form. Never cut.
void evtWireJournal(const EvtWireEvent &e, EvtWireBuf *out);

const char *evtWireTypeName(int severity);  // "error", "warning", "information"

}  // namespace kvx
