// The journal's native protocol: one datagram of NAME=value fields per event
// (a value with a line break in the length-prefixed form), an entry too large
// for a datagram as a sealed memory file. Where the journal runs and nothing
// else is named, it is the system's log. The encoder is pure.
#include <cstring>

#include "evt/evt_types.h"
#include "evt/sink_link.h"
#include "evt/sink_wire.h"
#include "os/os.h"

namespace kvx {
namespace {

void putField(EvtWireBuf *b, const char *name, const char *value, size_t n) {
  evtWirePut(b, name);
  if (!std::memchr(value, '\n', n)) {
    evtWirePutChar(b, '=');
    evtWirePut(b, value, n);
  } else {
    evtWirePutChar(b, '\n');
    unsigned char size[8];
    for (int i = 0; i < 8; ++i) size[i] = static_cast<unsigned char>(static_cast<uint64_t>(n) >> (8 * i));
    evtWirePut(b, size, 8);
    evtWirePut(b, value, n);
  }
  evtWirePutChar(b, '\n');
}
void putField(EvtWireBuf *b, const char *name, const char *value) { putField(b, name, value, std::strlen(value)); }
void putField(EvtWireBuf *b, const char *name, unsigned long long value) {
  evtWirePut(b, name);
  evtWirePutChar(b, '=');
  evtWirePutUnsigned(b, value);
  evtWirePutChar(b, '\n');
}

// A text of the process's code page as a UTF-8 field.
void putTextField(EvtWireBuf *b, const char *name, const char *value, size_t n, Conversion *toUtf8) {
  EvtWireBuf text;
  evtWireInit(&text);
  evtWireText(&text, value, n, false, true, toUtf8);
  putField(b, name, text.data, text.len);
  if (text.failed) b->failed = true;
  evtWireFree(&text);
}

}  // namespace

void evtEncodeJournal(const EvtEvent &e, const EvtForm &form, EvtWireBuf *out) {
  const EvtTypeInfo &type = evtTypeInfo(e.type);
  EvtWireBuf text;
  evtWireInit(&text);
  evtWireMessage(&text, e, false, true, form.toUtf8);
  putField(out, "MESSAGE", text.data, text.len);
  evtWireFree(&text);
  putField(out, "PRIORITY", static_cast<unsigned long long>(type.priority));
  putField(out, "SYSLOG_FACILITY", 1ULL);
  putTextField(out, "SYSLOG_IDENTIFIER", form.tag, std::strlen(form.tag), form.toUtf8);
  if (e.identifier) putTextField(out, "KVX_EVENT_SOURCE", e.source, std::strlen(e.source), form.toUtf8);
  putField(out, "SYSLOG_PID", static_cast<unsigned long long>(e.pid));
  if (e.lost) {
    putField(out, "KVX_EVENTS_LOST", static_cast<unsigned long long>(e.lost));
    return;
  }
  putField(out, "KVX_EVENT_ID", static_cast<unsigned long long>(e.id));
  putField(out, "KVX_EVENT_TYPE", type.name);
  putField(out, "KVX_EVENT_SEQUENCE", static_cast<unsigned long long>(e.sequence));
  if (e.messageId) putField(out, "MESSAGE_ID", e.messageId);
  if (e.name) putField(out, "KVX_EVENT_NAME", e.name);
  for (uint16_t i = 0; i < e.fieldCount; ++i) {
    char name[65];
    evtWireFieldName(e.fields[i], name);
    putTextField(out, name, e.fields[i].value, e.fields[i].valueLength, form.toUtf8);
  }
}

namespace {

constexpr char kJournalSocket[] = "/run/systemd/journal/socket";

// Only where the platform has local datagram sockets (and a journal may run).
bool wants(const EvtConfig &c) {
  if (!osApi().localDatagramConnect) return false;
  if (!std::strcmp(c.log, "journal")) return true;
  return !*c.log && !*c.syslogSocket && (*c.journalSocket || osAccess(kJournalSocket) == 0);
}
const char *where(const EvtConfig &c) { return *c.journalSocket ? c.journalSocket : kJournalSocket; }
uint32_t open(const EvtConfig &c) { return evtLinkOpenSocket(where(c), evtEncodeJournal, true); }

}  // namespace

extern const EvtSink kSinkJournal = {"journal", wants, where, open, evtLinkWrite, evtLinkClose};

}  // namespace kvx
