// The event file of KVX_EVENTLOG=file:PATH: one line per event appended, in
// the local form with its time first, as JSON (KVX_FILE_FORMAT=json) or in
// RFC 5424 (KVX_SYSLOG_FORMAT). The file never blocks the host; a FIFO takes
// each line in one piece; a file rotated away is followed to the new one.
#include <cerrno>
#include <cstring>

#include "async/async.h"
#include "evt/evt_internal.h"
#include "evt/evt_types.h"
#include "evt/sink_link.h"
#include "evt/sink_wire.h"
#include "os/os.h"
#include "txt/txt.h"

namespace kvx {
namespace {

// Printable ASCII but the quote and the backslash: a JSON string holds it as it is.
bool plainJson(unsigned char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; }

// A JSON string's content: quote, backslash and control bytes escaped; the
// text is valid UTF-8 already. Stops before a character that would not leave
// `reserve` bytes of the limit, and then says so with the cut mark.
void putJsonText(EvtWireBuf *b, const char *s, size_t n, size_t limit, size_t reserve) {
  static const char kHex[] = "0123456789abcdef";
  for (size_t i = 0; i < n;) {
    // A run that needs no escape goes in one copy, as far as the limit lets it.
    size_t run = i;
    while (run < n && plainJson(static_cast<unsigned char>(s[run]))) ++run;
    if (run > i) {
      size_t used = b->len + reserve + sizeof kEvtCutMark - 1;
      size_t room = used < limit ? limit - used : 0;
      size_t take = run - i < room ? run - i : room;
      evtWirePut(b, s + i, take);
      i += take;
      if (i == n) return;
    }
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    if (len > n - i) len = n - i;  // never past the text, even a cut one
    char esc[6];
    size_t m = 0;
    if (c == '"' || c == '\\') {
      esc[0] = '\\', esc[1] = static_cast<char>(c), m = 2;
    } else if (c == '\n') {
      esc[0] = '\\', esc[1] = 'n', m = 2;
    } else if (c == '\t') {
      esc[0] = '\\', esc[1] = 't', m = 2;
    } else if (c < 0x20 || c == 0x7F) {
      const char u[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
      std::memcpy(esc, u, 6), m = 6;
    }
    size_t adds = m ? m : len;
    if (b->len + adds + reserve + sizeof kEvtCutMark - 1 > limit) {
      evtWirePut(b, kEvtCutMark);
      return;
    }
    if (m) evtWirePut(b, esc, m);
    else evtWirePut(b, s + i, len);
    i += len;
  }
}

void putJsonKey(EvtWireBuf *b, const char *name) {
  evtWirePut(b, ",\"");
  evtWirePut(b, name);
  evtWirePut(b, "\":");
}

// A text of the process's code page as a JSON string, in UTF-8.
void putJsonField(EvtWireBuf *b, const char *name, const char *value, size_t n, Conversion *toUtf8) {
  EvtWireBuf text;
  evtWireInit(&text);
  evtWireText(&text, value, n, false, true, toUtf8);
  putJsonKey(b, name);
  evtWirePutChar(b, '"');
  putJsonText(b, text.data, text.len, static_cast<size_t>(-1) / 2, 0);
  evtWirePutChar(b, '"');
  if (text.failed) b->failed = true;
  evtWireFree(&text);
}
void putJsonField(EvtWireBuf *b, const char *name, const char *value) {
  putJsonField(b, name, value, std::strlen(value), nullptr);
}

void putJsonField(EvtWireBuf *b, const char *name, unsigned long long value) {
  putJsonKey(b, name);
  evtWirePutUnsigned(b, value);
}

// A decimal argument as the formatter wrote it: "-" and digits, no leading
// zero. Anything else (a value cut at the text's end) goes as a string.
bool jsonNumber(const char *s, size_t n) {
  size_t i = n && s[0] == '-' ? 1 : 0;
  if (i == n || (s[i] == '0' && n - i > 1)) return false;
  for (; i < n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// The event's named values, each key once: a later one of a name already
// written (a context field an argument also names) is left out.
void putJsonFields(EvtWireBuf *b, const EvtEvent &e, Conversion *toUtf8) {
  char names[32][65];
  uint16_t count = e.fieldCount < 32 ? e.fieldCount : 32;
  for (uint16_t i = 0; i < count; ++i) {
    const EvtField &f = e.fields[i];
    evtWireFieldName(f, names[i]);
    bool seen = false;
    for (uint16_t j = 0; j < i && !seen; ++j) seen = !std::strcmp(names[i], names[j]);
    if (seen) continue;
    if (f.number && jsonNumber(f.value, f.valueLength)) {
      putJsonKey(b, names[i]);
      evtWirePut(b, f.value, f.valueLength);
    } else {
      putJsonField(b, names[i], f.value, f.valueLength, toUtf8);
    }
  }
}

}  // namespace

// The journal's field names; numbers as JSON numbers, texts in UTF-8.
void evtEncodeJson(const EvtEvent &e, const EvtForm &form, EvtWireBuf *out) {
  const EvtTypeInfo &type = evtTypeInfo(e.type);
  EvtWireBuf tail;
  evtWireInit(&tail);
  putJsonField(&tail, "PRIORITY", static_cast<unsigned long long>(type.priority));
  putJsonField(&tail, "SYSLOG_IDENTIFIER", form.tag, std::strlen(form.tag), form.toUtf8);
  putJsonField(&tail, "SYSLOG_PID", static_cast<unsigned long long>(e.pid));
  if (e.identifier) putJsonField(&tail, "KVX_EVENT_SOURCE", e.source, std::strlen(e.source), form.toUtf8);
  if (e.lost) {
    putJsonField(&tail, "KVX_EVENTS_LOST", static_cast<unsigned long long>(e.lost));
  } else {
    putJsonField(&tail, "KVX_EVENT_ID", static_cast<unsigned long long>(e.id));
    putJsonField(&tail, "KVX_EVENT_TYPE", type.name);
    putJsonField(&tail, "KVX_EVENT_SEQUENCE", static_cast<unsigned long long>(e.sequence));
    if (e.messageId) putJsonField(&tail, "MESSAGE_ID", e.messageId);
    if (e.name) putJsonField(&tail, "KVX_EVENT_NAME", e.name);
    putJsonFields(&tail, e, form.toUtf8);
  }
  evtWirePut(&tail, form.newline ? "}\n" : "}");

  evtWirePut(out, "{\"TIMESTAMP\":\"");
  evtWireLocalTime(out, e, form.utcOffset);
  evtWirePut(out, "\",\"MESSAGE\":\"");
  EvtWireBuf text;
  evtWireInit(&text);
  evtWireMessage(&text, e, false, true, form.toUtf8);
  // The tail (at most a few hundred bytes) always fits: only the text is cut.
  putJsonText(out, text.data, text.len, form.limit, tail.len + 1);
  if (text.failed) out->failed = true;
  evtWireFree(&text);
  evtWirePutChar(out, '"');
  evtWirePut(out, tail.data, tail.len);
  if (tail.failed) out->failed = true;
  evtWireFree(&tail);
}

namespace {

EvtLink &link() { return g_evt.link; }
EvtEventFile &file() { return g_evt.file; }

// One write to the file: a FIFO that is full waits once; a FIFO whose
// reader left is opened anew at the next event.
int deliverToFile(const char *p, size_t n, bool mayWait) {
  for (;;) {
    int e = asyncEvent(link().fd, file().fifo ? kAsyncEventFifo : kAsyncEventFile, p, n)
                ? 0  // the writer thread writes it
                : osAppendWrite(link().fd, p, n, file().fifo);
    if (e == 0) return 0;
    if (evtLinkWaitForRoom(e, &mayWait)) continue;
    if (e == EPIPE) {
      evtLinkClose();
      g_evt.sink.named[0] = 0;
    }
    return e;
  }
}

// An event file renamed or removed under the process (a log rotation that
// creates a new file) is noticed within a second: the path is compared with
// the open file at most once a second, and opened anew when it names
// another file or none. A file truncated in place is the same file. A link
// planted at the path is refused as at the first open: the old file is let
// go, and the errno answered, for the event to fail in words.
int followRenamedFile(int64_t now) {
  if (file().fifo || link().fd < 0 || now == file().checked) return 0;
  file().checked = now;
  OsFileId at{};
  if (osPathId(link().path, &at) && at == file().file) return 0;
  bool fifo = false;
  int fd = osAppendOpen(link().path, &fifo);
  if (fd < 0 && (errno == ELOOP || errno == EMLINK)) {
    int refused = errno;
    evtLinkClose();
    g_evt.sink.named[0] = 0;  // the next event opens the path afresh, and is refused until it is mended
    return refused;
  }
  if (fd < 0) return 0;  // the old file keeps the events until the path can be opened
  asyncFlush();          // events queued for the old file go there
  osAppendClose(link().fd);
  link().fd = fd;
  file().fifo = fifo;
  if (!osFileId(fd, &file().file)) file().file = {};
  return 0;
}

int32_t utcOffset(int64_t seconds) {
  if (seconds != file().offsetSecond) {
    file().utcOffset = osUtcOffset(seconds);
    file().offsetSecond = seconds;
  }
  return file().utcOffset;
}

bool wants(const EvtConfig &c) { return txtCompareNoCaseN(c.log, "file:", 5) == 0; }  // FILE: too
const char *where(const EvtConfig &c) { return c.log + 5; }

uint32_t open(const EvtConfig &c) {
  evtLinkClose();
  file() = EvtEventFile{};
  // KVX_FILE_FORMAT is the file's own: json there wins over the syslog form.
  bool json = !std::strcmp(c.fileFormat, "json"), rfc5424 = !json && evtFormatIsRfc5424(c);
  link().encode = json ? evtEncodeJson : rfc5424 ? evtEncodeRfc5424 : evtEncodeLocal;
  const char *path = where(c);
  if (uint32_t r = evtLinkCheckPath(path)) return r;
  link().fd = osAppendOpen(path, &file().fifo);
  int openError = errno;
  if (link().fd >= 0 && !osFileId(link().fd, &file().file)) file().file = {};
  file().stamp = !rfc5424 && !json;
  evtLinkSetBom(std::strcmp(c.syslogBom, "0") != 0);
  return evtLinkOpened(path, openError);
}

EvtStatus write(const EvtEvent &e) {
  if (int refused = followRenamedFile(e.seconds)) return {true, evtLinkFailed(refused), true};
  char tag[256];
  evtLinkTag(e.identifier ? e.identifier : e.source, tag, sizeof tag);
  // A FIFO takes up to fifoAtomic bytes in one piece; longer would interleave.
  size_t limit = file().fifo ? osFifoAtomic() : kEvtSyslogMax;
  EvtForm form{tag,          link().host,          kEvtLibraryVersion, limit,        true,
               file().stamp, utcOffset(e.seconds), link().bom,         link().toUtf8};
  return evtLinkSend(e, form, deliverToFile);
}

void close() {
  evtLinkClose();
  file() = EvtEventFile{};
}

}  // namespace

extern const EvtSink kSinkFile = {"event file", wants, where, open, write, close};

}  // namespace kvx
