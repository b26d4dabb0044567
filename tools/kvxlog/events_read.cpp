// Reading the event file (see events_read.h): through a fixed buffer, a
// line at a time, so neither a huge file nor one without line ends is ever
// held whole. An RFC 5424 line loses its header's timestamp and host, its
// structured data and the byte-order mark before its text.
#include "events_read.h"

#include <cerrno>
#include <cstring>

#include "evt/evt_types.h"
#include "output.h"

namespace kvx::cli {
namespace {

const char *severityName(int pri) {
  const EvtTypeInfo *type = evtTypeOfSeverity(pri & 7);
  return type ? type->name : "other";
}

// The next space-delimited header field of an RFC 5424 line at *at.
bool field(const std::string &s, size_t *at, std::string *out) {
  size_t end = s.find(' ', *at);
  if (end == std::string::npos || end == *at) return false;
  *out = s.substr(*at, end - *at);
  *at = end + 1;
  return true;
}

// Past the structured data at *at: "-" or one or more [ID PARAM="VALUE"...]
// elements, with \" \\ \] escaped inside the values.
bool skipStructuredData(const std::string &s, size_t *at) {
  if (*at < s.size() && s[*at] == '-') return ++*at, true;
  bool any = false;
  while (*at < s.size() && s[*at] == '[') {
    bool quoted = false;
    size_t i = *at + 1;
    for (; i < s.size(); ++i) {
      char c = s[i];
      if (quoted && c == '\\') ++i;
      else if (c == '"') quoted = !quoted;
      else if (!quoted && c == ']') break;
    }
    if (i >= s.size()) return false;
    *at = i + 1;
    any = true;
  }
  return any;
}

// "1 TIMESTAMP HOST APP PROCID MSGID SD [MSG]" after the priority, as the
// local form's "APP[PROCID]: event MSGID: MSG"; false when it is not one.
bool rfc5424(const std::string &rest, std::string *shown) {
  if (rest.compare(0, 2, "1 ") != 0) return false;
  size_t at = 2;
  std::string stamp, host, app, proc, msgid;
  if (!field(rest, &at, &stamp) || !field(rest, &at, &host) || !field(rest, &at, &app) ||
      !field(rest, &at, &proc) || !field(rest, &at, &msgid) || !skipStructuredData(rest, &at))
    return false;
  std::string msg = at < rest.size() && rest[at] == ' ' ? rest.substr(at + 1) : "";
  if (msg.compare(0, 3, "\xEF\xBB\xBF") == 0) msg.erase(0, 3);
  *shown = app + "[" + proc + "]: " + (msgid == "-" ? "" : "event " + msgid + ": ") + msg;
  return true;
}

}  // namespace

std::string eventsShowLine(const std::string &line, bool raw) {
  if (raw) return line;
  int pri = 0;
  size_t used = 0;
  if (line.size() > 2 && line[0] == '<') {
    size_t i = 1;
    while (i < line.size() && i < 5 && line[i] >= '0' && line[i] <= '9') pri = pri * 10 + (line[i++] - '0');
    if (i > 1 && i < line.size() && line[i] == '>') used = i + 1;
  }
  if (used == 0) return escapeForTerminal(line);
  std::string rest = line.substr(used), shown;
  if (!rfc5424(rest, &shown)) shown = rest;
  char head[16];
  std::snprintf(head, sizeof head, "%-12s ", severityName(pri));
  return head + escapeForTerminal(shown);
}

int eventsShowStream(std::FILE *in, std::FILE *out, bool raw, std::string *why) {
  std::string line;
  char buf[8192];
  long number = 0;
  auto show = [&] {
    std::string shown = eventsShowLine(line, raw);
    std::fwrite(shown.data(), 1, shown.size(), out);
    std::fputc('\n', out);
    line.clear();
    ++number;
  };
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) {
    for (size_t i = 0; i < n;) {
      const char *nl = static_cast<const char *>(std::memchr(buf + i, '\n', n - i));
      size_t take = nl ? static_cast<size_t>(nl - (buf + i)) : n - i;
      line.append(buf + i, take);
      if (line.size() > kEventLineMax) {
        *why = "line " + std::to_string(number + 1) + " is longer than " + std::to_string(kEventLineMax) +
               " bytes: this is not an event file";
        return 1;
      }
      i += take;
      if (nl) {
        show();
        ++i;
      }
    }
  }
  if (std::ferror(in)) {
    *why = std::strerror(errno);
    return 1;
  }
  if (!line.empty()) show();
  return 0;
}

}  // namespace kvx::cli
