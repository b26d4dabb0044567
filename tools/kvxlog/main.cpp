// kvxlog: the command-line face of the library.
#include <cstdio>
#include <cstring>

#include "commands.h"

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

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return usage(stderr);
  if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) return usage(stdout);
  for (const Command &c : kCommands)
    if (!std::strcmp(argv[1], c.name)) return c.run(argc - 2, argv + 2);
  std::fprintf(stderr, "kvxlog: unknown command '%s'\n", argv[1]);
  return usage(stderr);
}
