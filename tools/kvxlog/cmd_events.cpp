// kvxlog events: shows what the event log received. On Linux it reads the
// event file (KVX_EVENTLOG=file:PATH) or says where the events went, as the
// library's own choice of a destination names it, and lists the event
// sources in the registry store; it never changes either. Texts are shown
// with control bytes escaped, so an event cannot drive the terminal.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <strings.h>

#include "commands.h"
#include "output.h"
#include "evt/evt_types.h"
#include "evt/sink.h"
#include "evt/registry_store.h"

namespace kvx::cli {
namespace {

#ifndef _WIN32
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

// The string value of a top-level field of one JSON line, escapes decoded
// (a lone surrogate becomes U+FFFD); false when the line has no such field.
bool jsonField(const std::string &line, const char *name, std::string *out) {
  std::string key = std::string("\"") + name + "\":\"";
  size_t at = line.find(key);
  if (at == std::string::npos) return false;
  out->clear();
  for (size_t i = at + key.size(); i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') return true;
    if (c != '\\' || i + 1 >= line.size()) {
      *out += c;
      continue;
    }
    char e = line[++i];
    static const char kFrom[] = "\"\\/bfnrt", kTo[] = "\"\\/\b\f\n\r\t";
    if (const char *p = std::strchr(kFrom, e); p && e) {
      *out += kTo[p - kFrom];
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
bool printJsonEvent(const std::string &line) {
  std::string time, pri, tag, pid, id, text;
  if (!jsonField(line, "MESSAGE", &text) || !jsonField(line, "PRIORITY", &pri)) return false;
  jsonField(line, "TIMESTAMP", &time);
  jsonField(line, "SYSLOG_IDENTIFIER", &tag);
  jsonField(line, "SYSLOG_PID", &pid);
  std::string rest = tag + "[" + pid + "]: ";
  if (jsonField(line, "KVX_EVENT_ID", &id)) rest += "event " + id + ": ";
  rest += text;
  // The journal's priorities are the syslog severities.
  std::printf("%s %-12s %s\n", escapeForTerminal(time).c_str(), severityName(std::atoi(pri.c_str())),
              escapeForTerminal(rest).c_str());
  return true;
}

// "[TIME ]<PRI>TAG[PID]: event N: TEXT" becomes "[TIME ]error        TAG[PID]: event N: TEXT";
// a JSON line is shown the same way. Lines written before the time was
// added start with "<PRI>".
void printEvent(const std::string &line, bool raw) {
  if (raw) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    return;
  }
  if (!line.empty() && line[0] == '{' && printJsonEvent(line)) return;
  size_t start = 0;
  if (size_t blank = line.find(' '); blank != std::string::npos && blank + 1 < line.size() && line[blank + 1] == '<' &&
                                     !line.empty() && line[0] >= '0' && line[0] <= '9')
    start = blank + 1;
  int pri = 0, used = 0;
  if (std::sscanf(line.c_str() + start, "<%d>%n", &pri, &used) != 1 || used == 0) {
    std::printf("%s\n", escapeForTerminal(line).c_str());
    return;
  }
  std::string time = start ? escapeForTerminal(line.substr(0, start)) : "";
  std::printf("%s%-12s %s\n", time.c_str(), severityName(pri),
              escapeForTerminal(line.substr(start + static_cast<size_t>(used))).c_str());
}

// The source a key file holds, from its header line
// "[HKEY_LOCAL_MACHINE\...\Application\SOURCE]" (a long name's file name is
// shortened; the header keeps it whole).
std::string sourceOf(const std::filesystem::path &file) {
  std::ifstream in(file, std::ios::binary);
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  size_t cut = line.rfind('\\');
  if (line.size() < 2 || line.front() != '[' || line.back() != ']' || cut == std::string::npos)
    return file.stem().string();
  return line.substr(cut + 1, line.size() - cut - 2);
}

void listSources() {
  char root[4096];
  if (!evtStoreRoot(root, sizeof root)) {
    std::printf("event sources are registered for this process only (KVX_REGISTRY_DIR is unset and %s "
                "cannot be written)\n", kEvtSystemStore);
    return;
  }
  std::filesystem::path dir =
      std::filesystem::path(root) / "SYSTEM/CurrentControlSet/Services/EventLog/Application";
  std::error_code ec;
  std::printf("registered event sources (%s):", escapeForTerminal(dir.string()).c_str());
  int n = 0;
  for (const auto &entry : std::filesystem::directory_iterator(dir, ec))
    if (entry.path().extension() == ".reg") std::printf(" %s", escapeForTerminal(sourceOf(entry.path())).c_str()), ++n;
  std::printf("%s\n", n ? "" : " none");
}
#endif

int usage(FILE *to) {
  std::fprintf(to,
               "usage: kvxlog events [--raw]\n"
               "  shows the events in the KVX_EVENTLOG=file:PATH file (local lines, with or\n"
               "  without their time, and KVX_FILE_FORMAT=json lines), control bytes escaped\n"
               "  (--raw: as written),\n"
               "  or says where the events went\n");
  return to == stdout ? 0 : 2;
}

}  // namespace

int cmdEvents(int argc, char **argv) {
  bool raw = false;
  for (int i = 0; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--raw")) raw = true;
    else if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) return usage(stdout);
    else return usage(stderr);
  }
#ifdef _WIN32
  (void)raw;
  std::printf("events go to the Application event log under the source KAVEX (or NAME_KAVEX);\n"
              "their texts come from the registered KVXMSGS.DLL\n");
  return 0;
#else
  EvtConfig cfg;
  evtReadConfig(&cfg);
  const EvtSink *sink = evtChooseSink(cfg);
  if (sink && !std::strcmp(cfg.log, "none")) {
    std::printf("events are kept nowhere: KVX_EVENTLOG=none\n");
  } else if (sink && !strncasecmp(cfg.log, "file:", 5)) {
    std::ifstream in(cfg.log + 5);
    if (!in) {
      std::printf("no events recorded in %s\n", escapeForTerminal(cfg.log + 5).c_str());
    } else {
      for (std::string line; std::getline(in, line);) printEvent(line, raw);
    }
  } else if (sink) {
    std::printf("events go to the %s through %s (facility user, tag KAVEX or NAME_KAVEX);\n"
                "set KVX_EVENTLOG=file:PATH to keep them in a file that this command shows\n",
                sink->name, escapeForTerminal(sink->where(cfg)).c_str());
  } else {
    std::printf("events go nowhere: KVX_EVENTLOG=\"%s\" is not one of file:PATH, syslog, journal, none\n",
                escapeForTerminal(cfg.log).c_str());
  }
  listSources();
  return 0;
#endif
}

}  // namespace kvx::cli
