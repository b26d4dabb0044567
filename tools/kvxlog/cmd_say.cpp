// kvxlog say and kvxlog msg: a message from the command line, its arguments
// typed by the directives they fill.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands.h"
#include "kvxlog.h"

namespace kvx::cli {
namespace {

// The letters that take an argument, and which take a number.
bool takesText(char d) { return std::strchr("CFNs", d) != nullptr; }
bool takesNumber(char d) { return std::strchr("DilbdtcnXxpJjKk", d) != nullptr; }

// Walk the format's directives and turn each argument into what it expects.
bool typeArgs(const char *format, int argc, char **argv, void **out, int *n) {
  int used = 0;
  for (const char *p = format; *p; ++p) {
    if (*p != '%' || !p[1]) continue;
    char d = *++p;
    if (d == '%') continue;
    if (!takesText(d) && !takesNumber(d)) continue;
    if (used >= argc || *n >= 16) return used <= argc;
    if (takesText(d)) out[(*n)++] = argv[used++];
    else out[(*n)++] = reinterpret_cast<void *>(std::strtoll(argv[used++], nullptr, 0));
  }
  return true;
}

}  // namespace

int cmdSay(int argc, char **argv) {
  if (argc < 1 || !std::strcmp(argv[0], "--help")) {
    std::printf("usage: kvxlog say FORMAT [ARG...]\n"
                "Formats FORMAT with the library's directives (%%s %%i %%x %%B %%G ...) and outputs it.\n");
    return argc < 1 ? 2 : 0;
  }
  void *a[16] = {};
  int n = 0;
  typeArgs(argv[0], argc - 1, argv + 1, a, &n);
  int r = msgd(argv[0], a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12],
               a[13], a[14], a[15]);
  return r == 0 ? 0 : 1;
}

}  // namespace kvx::cli
