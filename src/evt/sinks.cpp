// The only list of event destinations, the one choice among them, and the
// event built once for whichever is in force. The destination is chosen again
// only when the values that pick it change; a new destination is a file of
// its own and a row in kEvtSinks.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "evt/evt_internal.h"
#include "fs/env.h"
#include "os/os.h"
#include "txt/txt.h"

namespace kvx {

extern const EvtSink kSinkNone, kSinkFile, kSinkRfc5424, kSinkWinlog, kSinkJournal, kSinkSyslog;
extern const EvtSink kSinkTcp, kSinkTls, kSinkRelp;

namespace {

// In order: the first that wants the configuration and opens is taken. Each
// row asks the platform table whether its destination exists here (the event
// log's calls, local sockets, UDP), so the list is the same on every target.
// Only the default (nothing named) is wanted by two rows, the journal when
// its socket is there and then the syslog socket, so a journal socket nobody
// serves falls back to syslog as it would without it. A name the event log's
// platform has no destination for goes to the event log, its default.
constexpr const EvtSink *kEvtSinks[] = {
    &kSinkNone, &kSinkFile, &kSinkTcp, &kSinkTls, &kSinkRelp, &kSinkRfc5424, &kSinkWinlog, &kSinkJournal, &kSinkSyslog,
};

// The rows in order: a test's own row (evtAddSinkForTests) first, then the list.
template <typename Visit>
const EvtSink *eachSink(Visit visit) {
  if (g_evt.sink.testRow && visit(g_evt.sink.testRow)) return g_evt.sink.testRow;
  for (const EvtSink *s : kEvtSinks)
    if (visit(s)) return s;
  return nullptr;
}

constexpr uint16_t kMaxStrings = 25;
constexpr uint32_t kErrInvalidParameter = 87;

const char *value(EnvVar var) {
  const char *v = envVar(var);
  return v ? v : "";
}

// The words of a failure, kept for the hook to tell once.
void because(const char *format, ...) __attribute__((format(printf, 1, 2)));
void because(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(g_evt.sink.why, sizeof g_evt.sink.why, format, ap);
  va_end(ap);
}

// What the system says of a failed open or write by `s` at `where`.
void sinkFailed(const EvtSink *s, const char *where, uint32_t status) {
  if (s != &kSinkWinlog) {
    because("%s %s: %s", s->name, where, evtLinkReason(g_evt.link.error));
    return;
  }
  because("%s, event source %s: error %u", s->name, where, status);
}

// The destination for this configuration, opened; or the failure of the
// last one that was tried (87 when none wants it).
uint32_t openFor(const EvtConfig &cfg) {
  uint32_t status = kErrInvalidParameter;
  if (!cfg.named[0]) {  // the values do not fit the record
    because("the values of KVX_EVENTLOG and the other destination variables are too long together");
    return kErrFileNotFound;
  }
  const EvtSink *tried = nullptr;
  g_evt.sink.sink = eachSink([&](const EvtSink *s) {
    if (!s->wants(cfg)) return false;
    status = s->open(cfg);
    if (status == 0) return true;
    tried = s;
    return false;
  });
  if (g_evt.sink.sink) return 0;
  if (tried) {
    if (!g_evt.sink.why[0]) sinkFailed(tried, tried->where(cfg), status);  // else the sink's own words
  } else if (*cfg.log)
    because("KVX_EVENTLOG=\"%s\" is not one of file:PATH, tcp://, tls:// or relp://HOST:PORT, syslog, journal, none",
            cfg.log);
  else because("no event destination is there");
  return status;
}

// A destination's name in any case is the name (a path after "file:" is kept).
const char *canonicalLog(const char *v) {
  static constexpr const char *kNames[] = {"syslog", "journal", "none"};
  for (const char *name : kNames)
    if (txtCompareNoCase(v, name) == 0) return name;
  return v;
}

// The destination variables, read again at most once a second of the event
// clock (or at once after evtConfigChanged): getenv is a walk of the whole
// environment, too dear for every message. The values are copied, as a later
// setenv may free what getenv returned.
const EvtConfig &currentConfig() {
  EvtSinkState &st = g_evt.sink;
  int64_t now = static_cast<int64_t>(std::time(nullptr));
  if (now == st.readSecond) return st.config;
  evtReadConfig(&st.config);
  st.readSecond = -1;
  if (!st.config.named[0]) return st.config;  // too long to keep: read again each time
  const char **fields[] = {&st.config.log,    &st.config.syslogSocket, &st.config.journalSocket,
                           &st.config.format, &st.config.fileFormat,   &st.config.syslogBom,
                           &st.config.identifier};
  char *v = st.values;
  for (const char **field : fields) {
    size_t n = std::strlen(*field);
    std::memcpy(v, *field, n + 1);  // the joined text fit, so the copies do
    *field = v;
    v += n + 1;
  }
  st.readSecond = now;
  return st.config;
}

// The destination in force, opened or renewed when the configuration
// changed since it was opened.
uint32_t ensureSink() {
  const EvtConfig &cfg = currentConfig();
  const void *platform = reinterpret_cast<const void *>(osApi().eventReport);
  if (g_evt.sink.sink && cfg.named[0] && platform == g_evt.sink.platform &&
      std::strcmp(cfg.named, g_evt.sink.named) == 0)
    return 0;
  // The sequence and the count of lost events carry over to the new destination.
  if (g_evt.sink.sink) g_evt.sink.sink->close();
  g_evt.sink.sink = nullptr;
  g_evt.sink.named[0] = 0;
  uint32_t status = openFor(cfg);
  if (status != 0) return status;
  std::memcpy(g_evt.sink.named, cfg.named, sizeof cfg.named);
  g_evt.sink.platform = platform;
  return 0;
}

}  // namespace

void evtReadConfig(EvtConfig *cfg) {
  cfg->log = canonicalLog(value(kEnvEventLog));
  cfg->syslogSocket = value(kEnvSyslogSocket);
  cfg->journalSocket = value(kEnvJournalSocket);
  cfg->format = value(kEnvSyslogFormat);
  cfg->fileFormat = value(kEnvFileFormat);
  cfg->syslogBom = value(kEnvSyslogBom);
  cfg->identifier = value(kEnvSyslogIdentifier);
  int n = std::snprintf(cfg->named, sizeof cfg->named, "%s\n%s\n%s\n%s\n%s\n%s\n%s", cfg->log, cfg->syslogSocket,
                        cfg->journalSocket, cfg->format, cfg->fileFormat, cfg->syslogBom, cfg->identifier);
  if (n < 0 || static_cast<size_t>(n) >= sizeof cfg->named) cfg->named[0] = 0;
}

bool evtEventsOff() { return !std::strcmp(currentConfig().log, "none"); }

bool evtPlainIdentifier() { return txtCompareNoCase(currentConfig().identifier, "plain") == 0; }

void evtConfigChanged() { g_evt.sink.readSecond = -1; }

const EvtSink *evtChooseSink(const EvtConfig &cfg) {
  return eachSink([&](const EvtSink *s) { return s->wants(cfg); });
}

EvtStatus evtWrite(const EvtEvent &event) {
  g_evt.sink.why[0] = 0;
  uint32_t status = ensureSink();
  if (status != 0) return {true, status, true};
  EvtEvent e = event;
  const char *list[kMaxStrings + 1] = {};
  if (e.count > kMaxStrings) e.count = kMaxStrings;
  for (uint16_t i = 0; i < e.count; ++i) list[i] = e.strings[i];
  if (e.count == 1) list[e.count++] = " ";
  e.strings = list;
  if (++g_evt.sink.sequence > 2147483647u) g_evt.sink.sequence = 1;  // RFC 5424's sequenceId range
  e.sequence = g_evt.sink.sequence;
  osClockNow(&e.seconds, &e.micros);  // the RFC 5424 form and the event file show it
  e.pid = osGetPid();
  const EvtSink *sink = g_evt.sink.sink;
  EvtStatus result = sink->write(e);
  if (result.failed) {
    const char *where = e.source;
    if (sink != &kSinkWinlog) where = g_evt.link.path[0] ? g_evt.link.path : sink->name;
    sinkFailed(sink, where, result.code);
  }
  return result;
}

void evtAddSinkForTests(const EvtSink *sink) { g_evt.sink.testRow = sink; }

void evtSinkClose() {
  if (g_evt.sink.sink) g_evt.sink.sink->close();
  g_evt.sink = EvtSinkState{};
  g_evt.link = EvtLink{};
  g_evt.file = EvtEventFile{};
}

}  // namespace kvx
