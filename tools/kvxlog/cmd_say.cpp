// kvxlog say: a literal-format message from the command line, output through
// msgd with its arguments typed by the directives they fill. A bad argument is
// refused before anything is output.
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "kvxlog.h"

namespace kvx::cli {

int cmdSay(int argc, char **argv) {
  if (argc >= 1 && isHelp(argv[0])) {
    std::printf("usage: kvxlog say FORMAT [ARG...]\n"
                "Formats FORMAT with the library's directives and outputs it as one line\n"
                "(and to the event log, as the level allows). Each ARG fills the next directive:\n"
                "  %%s %%C %%F %%N  text          %%i %%D %%l  32-bit number    %%d %%b %%t  16-bit number\n"
                "  %%x %%X  hexadecimal         %%p  pointer              %%J %%j  64-bit unsigned/signed\n"
                "  %%c  character code        %%n  file number          %%K %%k  one word, expanded by the display\n"
                "  %%B console and log  %%L log  %%W warning  %%G %%g error  %%M no line end  %%T tab  %%r newline\n"
                "Numbers are decimal or 0x hexadecimal. Use 'say -- FORMAT' for a format beginning with '-'.\n"
                "Exit status: 0 output, 1 dropped, 2 bad arguments.\n");
    return 0;
  }
  if (argc >= 1 && !std::strcmp(argv[0], "--")) --argc, ++argv;
  if (argc < 1) {
    std::fprintf(stderr, "usage: kvxlog say FORMAT [ARG...]  (kvxlog say --help for more)\n");
    return kExitBadArguments;
  }
  ArgWords words;
  char error[160];
  if (!argWordsFor(argv[0], argc - 1, argv + 1, &words, error, sizeof error)) {
    std::fprintf(stderr, "kvxlog say: %s\n", error);
    return kExitBadArguments;
  }
  int r = applyWords([&](auto... w) { return msgd(argv[0], w...); }, words);
  return r == 0 ? 0 : 1;
}

}  // namespace kvx::cli
