// kvxlog: the command-line face of the library.
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "mem/memchk.h"
#include "sys/sys.h"

namespace {

struct Command {
  const char *name;
  int (*run)(int, char **);
  const char *summary;
};

const Command kCommands[] = {
    {"say", kvx::cli::cmdSay, "say FORMAT [ARG...]      format a literal message and output it"},
    {"msg", kvx::cli::cmdMsg, "msg NUMBER [ARG...]      output a catalog message by number"},
    {"catalog", kvx::cli::cmdCatalog, "catalog compile|dump|mc  build a message catalog, or show one"},
    {"convert", kvx::cli::cmdConvert, "convert --from CP --to CP  convert standard input to standard output"},
    {"map", kvx::cli::cmdMap, "map build|dump           write or show the conversion map convmap.cp"},
    {"events", kvx::cli::cmdEvents, "events                   show the events this machine's event log received"},
};

int usage(FILE *to) {
  std::fprintf(to, "usage: kvxlog COMMAND [ARG...]\n\ncommands:\n");
  for (const Command &c : kCommands) std::fprintf(to, "  %s\n", c.summary);
  std::fprintf(to, "\nkvxlog COMMAND --help shows a command's options.\n");
  return to == stdout ? 0 : 2;
}

// --memchk MODE: the memory checker runs around the subcommand, tracking
// ("track", 1: leaks) or guarding ("guard", 2: overwrites); its log is
// memchk<pid>.log in the current directory.
int memchkMode(const char *s) {
  if (!std::strcmp(s, "1") || !std::strcmp(s, "track")) return 1;
  if (!std::strcmp(s, "2") || !std::strcmp(s, "guard")) return 2;
  return -1;
}

int runCommand(int argc, char **argv) {
  for (const Command &c : kCommands)
    if (!std::strcmp(argv[1], c.name)) return c.run(argc - 2, argv + 2);
  std::fprintf(stderr, "kvxlog: unknown command '%s'\n", argv[1]);
  return usage(stderr);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc >= 2 && !std::strcmp(argv[1], "--memchk")) {
    int mode = argc >= 3 ? memchkMode(argv[2]) : -1;
    if (mode < 0) {
      std::fprintf(stderr, "kvxlog: --memchk takes track or guard\n");
      return 2;
    }
    argv[2] = argv[0];
    if (argc < 4) return usage(stderr);
    kvx::memchkStart(mode, 0, nullptr);
    int rc = runCommand(argc - 2, argv + 2);
    kvx::memchkStop("kvxlog/main", __LINE__);
    std::fprintf(stderr, "kvxlog: memory checker log memchk%d.log\n", kvx::osGetPid());
    return rc;
  }
  if (argc < 2) return usage(stderr);
  if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) return usage(stdout);
  return runCommand(argc, argv);
}
