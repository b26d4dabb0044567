// Reading the event file (see events_read.h): through a fixed buffer, a
// line at a time, so neither a huge file nor one without line ends is ever
// held whole. An RFC 5424 line loses its header's timestamp and host, its
// structured data and the byte-order mark before its text.
#include "events_read.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "evt/evt_types.h"
#include "output.h"

namespace kvx::cli {
namespace {

const char *severityName(int pri) {
  const EvtTypeInfo *type = evtTypeOfSeverity(pri & 7);
  return type ? type->name : "other";
}

void putUtf8(std::string *out, unsigned long c) {
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xC0 | (c >> 6)), *out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += static_cast<char>(0xE0 | (c >> 12)), *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (c >> 18)), *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F)), *out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The value of a top-level field of one JSON line: a string with its escapes
// decoded (a lone surrogate becomes U+FFFD), or a number as it is written
// (the lines of before wrote every value as a string); false when the line
// has no such field.
bool jsonField(const std::string &line, const char *name, std::string *out) {
  std::string key = std::string("\"") + name + "\":";
  size_t at = line.find(key);
  if (at == std::string::npos || at + key.size() >= line.size()) return false;
  out->clear();
  if (line[at + key.size()] != '"') {
    size_t from = at + key.size(), end = line.find_first_not_of("-+.0123456789eE", from);
    *out = line.substr(from, end == std::string::npos ? std::string::npos : end - from);
    return !out->empty();
  }
  ++at;
  for (size_t i = at + key.size(); i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') return true;
    if (c != '\\' || i + 1 >= line.size()) {
      *out += c;
      continue;
    }
    char e = line[++i];
    static const char kFrom[] = "\"\\/bfnrt", kTo[] = "\"\\/\b\f\n\r\t";
    if (const char *q = std::strchr(kFrom, e); q && e) {
      *out += kTo[q - kFrom];
    } else if (e == 'u' && i + 4 < line.size()) {
      unsigned long c1 = std::strtoul(line.substr(i + 1, 4).c_str(), nullptr, 16);
      i += 4;
      if (c1 >= 0xD800 && c1 < 0xDC00 && i + 6 < line.size() && line[i + 1] == '\\' && line[i + 2] == 'u') {
        unsigned long c2 = std::strtoul(line.substr(i + 3, 4).c_str(), nullptr, 16);
        if (c2 >= 0xDC00 && c2 < 0xE000) {
          c1 = 0x10000 + ((c1 - 0xD800) << 10) + (c2 - 0xDC00);
          i += 6;
        }
      }
      putUtf8(out, c1 >= 0xD800 && c1 < 0xE000 ? 0xFFFD : c1);
    }
  }
  return false;
}

// A JSON line as the local form reads: "TIME severity TAG[PID]: event N: TEXT".
bool jsonEvent(const std::string &line, std::string *shown) {
  std::string time, pri, tag, pid, id, text;
  if (!jsonField(line, "MESSAGE", &text) || !jsonField(line, "PRIORITY", &pri)) return false;
  jsonField(line, "TIMESTAMP", &time);
  jsonField(line, "SYSLOG_IDENTIFIER", &tag);
  jsonField(line, "SYSLOG_PID", &pid);
  std::string rest = tag + "[" + pid + "]: ";
  if (jsonField(line, "KVX_EVENT_ID", &id)) rest += "event " + id + ": ";
  rest += text;
  // The journal's priorities are the syslog severities.
  char head[16];
  std::snprintf(head, sizeof head, " %-12s ", severityName(std::atoi(pri.c_str())));
  *shown = escapeForTerminal(time) + head + escapeForTerminal(rest);
  return true;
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
  if (!field(rest, &at, &stamp) || !field(rest, &at, &host) || !field(rest, &at, &app) || !field(rest, &at, &proc) ||
      !field(rest, &at, &msgid) || !skipStructuredData(rest, &at))
    return false;
  std::string msg = at < rest.size() && rest[at] == ' ' ? rest.substr(at + 1) : "";
  if (msg.compare(0, 3, "\xEF\xBB\xBF") == 0) msg.erase(0, 3);
  *shown = app + "[" + proc + "]: " + (msgid == "-" ? "" : "event " + msgid + ": ") + msg;
  return true;
}

}  // namespace

// "[TIME ]<PRI>TAG[PID]: event N: TEXT" becomes "[TIME ]error        TAG[PID]: event N: TEXT";
// a JSON line and an RFC 5424 line are shown the same way. Lines written
// before the time was added start with "<PRI>".
std::string eventsShowLine(const std::string &line, bool raw) {
  if (raw) return line;
  std::string shown;
  if (!line.empty() && line[0] == '{' && jsonEvent(line, &shown)) return shown;
  size_t start = 0;
  if (size_t blank = line.find(' '); blank != std::string::npos && blank + 1 < line.size() && line[blank + 1] == '<' &&
                                     line[0] >= '0' && line[0] <= '9')
    start = blank + 1;
  int pri = 0;
  size_t used = 0;
  if (line.size() > start + 2 && line[start] == '<') {
    size_t i = start + 1;
    while (i < line.size() && i < start + 5 && line[i] >= '0' && line[i] <= '9') pri = pri * 10 + (line[i++] - '0');
    if (i > start + 1 && i < line.size() && line[i] == '>') used = i + 1;
  }
  if (used == 0) return escapeForTerminal(line);
  std::string rest = line.substr(used);
  if (!rfc5424(rest, &shown)) shown = rest;
  char head[16];
  std::snprintf(head, sizeof head, "%-12s ", severityName(pri));
  return (start ? escapeForTerminal(line.substr(0, start)) : "") + head + escapeForTerminal(shown);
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
