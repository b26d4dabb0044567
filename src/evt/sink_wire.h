// How one event is written for each Linux destination: the buffer the forms
// are built in, the pieces they share (the message, the cut to a limit), and
// the three encoders, each defined beside its sink. Pure formatting: no
// system call, no write past what a buffer holds.
#pragma once
#include <cstddef>
#include <cstdint>

#include "cc/cc.h"
#include "evt/sink.h"

namespace kvx {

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
void evtWireGrow(EvtWireBuf *b, const void *p, size_t n);  // the slow path: onto the heap
// Appends; every form calls these a character at a time, so the common case
// (room left) stays inline.
inline void evtWirePut(EvtWireBuf *b, const void *p, size_t n) {
  if (b->failed || b->len + n > b->cap) return evtWireGrow(b, p, n);
  __builtin_memcpy(b->data + b->len, p, n);
  b->len += n;
}
inline void evtWirePut(EvtWireBuf *b, const char *s) { evtWirePut(b, s, __builtin_strlen(s)); }
inline void evtWirePutChar(EvtWireBuf *b, char c) {
  if (b->len < b->cap && !b->failed) b->data[b->len++] = c;
  else evtWireGrow(b, &c, 1);
}

// A number as printf writes it with %0*lld (or %llu): the sign, then zeros
// up to `width` characters in all (at most 24), then the digits; none of the
// runtime's formatting on the way of an event.
void evtWirePutNumber(EvtWireBuf *b, int64_t v, int width = 0);
void evtWirePutUnsigned(EvtWireBuf *b, uint64_t v);

constexpr size_t kEvtSyslogMax = 8192;  // a default rsyslog takes up to 8 KiB a message
inline constexpr char kEvtCutMark[] = " [cut]";

// The message: the first string, then each further one that is not blank;
// line breaks flattened to spaces when asked, and in UTF-8 when asked: the
// text converted from the process's code page by toUtf8 (null when that is
// UTF-8 or unknown); a byte that is then still not part of a well-formed
// sequence is read as ISO8859-1. A lost-events notice says how many.
void evtWireMessage(EvtWireBuf *b, const EvtEvent &e, bool flatten, bool utf8, Conversion *toUtf8 = nullptr);
// A text of n bytes as evtWireMessage writes the message's: in UTF-8 when
// asked, converted from the process's code page by toUtf8.
void evtWireText(EvtWireBuf *b, const char *s, size_t n, bool flatten, bool utf8, Conversion *toUtf8);
// A field's name as the journal and the JSON line spell it: upper case, and
// "ARG_" before a name the journal or the library uses itself (MESSAGE,
// PRIORITY, SYSLOG_IDENTIFIER, TIMESTAMP, any KVX_...). out holds 65.
void evtWireFieldName(const EvtField &f, char *out);
// Cuts the buffer to `limit` bytes (the mark and newline included), never
// inside a UTF-8 sequence nor before `keep` (the header).
void evtWireCut(EvtWireBuf *b, size_t keep, size_t limit, bool newline);

// A count of seconds from 1970-01-01 as its calendar day (proleptic
// Gregorian, UTC) and its second of it.
struct EvtCivilTime {
  int year, month, day;
  int secondOfDay;
};
EvtCivilTime evtCivilTime(int64_t seconds);
// "YYYY-MM-DDTHH:MM:SS", each part as %04d or %02d writes it.
void evtWireCivilTime(EvtWireBuf *b, const EvtCivilTime &t);
// The event's local time as RFC 3339 to the millisecond with its offset:
// "2026-12-25T06:29:10.899+01:00".
void evtWireLocalTime(EvtWireBuf *b, const EvtEvent &e, int32_t utcOffset);

// What a form needs beside the event.
struct EvtForm {
  const char *tag;               // the source, already safe for a syslog header
  const char *host;              // this host's name ("" when none)
  const char *version;           // the library's version
  size_t limit;                  // at most this many bytes (the syslog forms)
  bool newline;                  // a newline at the end (the event file)
  bool stamp = false;            // the local form starts with an RFC 3339 local time (the event file)
  int32_t utcOffset = 0;         // local time's offset from UTC in seconds, as the event file shows it
  bool bom = true;               // RFC 5424: a byte-order mark before the text
  Conversion *toUtf8 = nullptr;  // the process's code page to UTF-8; null: UTF-8 or unknown
};

// The process's code page to UTF-8 for the forms that carry UTF-8 (the
// reader's code page the catalog converts into); null when it is UTF-8 or
// the engine cannot convert it (sink_wire.cpp).
Conversion *evtProcessToUtf8();

// RFC 5424's APP-NAME holds 48 characters: a longer source keeps its first
// characters, a hash of the whole name and its "_KAVEX" ending, so filters
// on the ending still match and two long names stay apart. out holds 49.
void evtShortAppName(const char *tag, char *out);
using EvtEncoder = void (*)(const EvtEvent &e, const EvtForm &form, EvtWireBuf *out);

// The local form: <PRI>TAG[PID]: event ID: TEXT, line breaks as spaces, cut
// with the mark at form.limit (sink_syslog.cpp).
void evtEncodeLocal(const EvtEvent &e, const EvtForm &form, EvtWireBuf *out);
// RFC 5424: <PRI>1 TIMESTAMP HOST APP PROCID MSGID [origin ...][meta sequenceId="N"] BOM MSG,
// MSG in UTF-8 (sink_rfc5424.cpp).
void evtEncodeRfc5424(const EvtEvent &e, const EvtForm &form, EvtWireBuf *out);
// The event file's JSON form: one object a line with the journal's field
// names and TIMESTAMP, valid UTF-8 and JSON whatever the text (sink_file.cpp).
void evtEncodeJson(const EvtEvent &e, const EvtForm &form, EvtWireBuf *out);
// The journal: NAME=value lines; a value holding a line break in the
// length-prefixed form. Never cut (sink_journal.cpp).
void evtEncodeJournal(const EvtEvent &e, const EvtForm &form, EvtWireBuf *out);

}  // namespace kvx
