// kvxlog events: shows what the event log received. It reads the event file
// (KVX_EVENTLOG=file:PATH) or says where the events went, as the library's
// own choice of a destination names it, and, where the platform has no
// registry, lists the event sources in the registry store; it never changes
// either. Texts are shown
// with control bytes escaped, so an event cannot drive the terminal.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "commands.h"
#include "events_read.h"
#include "output.h"
#include "evt/evt_types.h"
#include "evt/sink.h"
#include "evt/registry_store.h"
#include "os/os.h"
#include "txt/txt.h"

namespace kvx::cli {
namespace {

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
    std::printf(
        "event sources are registered for this process only (KVX_REGISTRY_DIR is unset and %s "
        "cannot be written)\n",
        kEvtSystemStore);
    return;
  }
  std::filesystem::path dir = std::filesystem::path(root) / "SYSTEM/CurrentControlSet/Services/EventLog/Application";
  std::error_code ec;
  std::printf("registered event sources (%s):", escapeForTerminal(dir.string()).c_str());
  int n = 0;
  for (const auto &entry : std::filesystem::directory_iterator(dir, ec))
    if (entry.path().extension() == ".reg") std::printf(" %s", escapeForTerminal(sourceOf(entry.path())).c_str()), ++n;
  std::printf("%s\n", n ? "" : " none");
}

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
  EvtConfig cfg;
  evtReadConfig(&cfg);
  const EvtSink *sink = evtChooseSink(cfg);
  if (sink == &kSinkWinlog) {
    std::printf(
        "events go to the Application event log under the source KAVEX (or NAME_KAVEX);\n"
        "their texts come from the registered KVXMSGS.DLL\n");
    return 0;
  }
  if (sink && !std::strcmp(cfg.log, "none")) {
    std::printf("events are kept nowhere: KVX_EVENTLOG=none\n");
  } else if (sink && !txtCompareNoCaseN(cfg.log, "file:", 5)) {
    std::FILE *in = std::fopen(cfg.log + 5, "rb");
    if (!in) {
      std::printf("no events recorded in %s\n", escapeForTerminal(cfg.log + 5).c_str());
    } else {
      std::string why;
      int r = eventsShowStream(in, stdout, raw, &why);
      std::fclose(in);
      if (r != 0) {
        std::fprintf(stderr, "kvxlog events: %s: %s\n", escapeForTerminal(cfg.log + 5).c_str(), why.c_str());
        return 1;
      }
    }
  } else if (sink) {
    const char *where = sink->where(cfg);
    std::printf(
        "events go to the %s through %s (facility user, tag KAVEX or NAME_KAVEX);\n"
        "set KVX_EVENTLOG=file:PATH to keep them in a file that this command shows\n",
        sink->name, escapeForTerminal(where).c_str());
    // A socket path that is not there: nothing listens, and events are lost.
    if (where[0] == '/' && osAccess(where) != 0)
      std::printf("%s does not exist here: no %s takes the events\n", escapeForTerminal(where).c_str(), sink->name);
  } else {
    std::printf("events go nowhere: KVX_EVENTLOG=\"%s\" is not one of file:PATH, syslog, journal, none\n",
                escapeForTerminal(cfg.log).c_str());
  }
  if (!osApi().regCreateKey) listSources();  // the system's registry is not ours to list
  return 0;
}

}  // namespace kvx::cli
