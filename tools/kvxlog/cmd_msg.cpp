// kvxlog msg: output a catalog message by number. Each argument is typed by
// the directive of the message's raw catalog text that it fills (text for %s,
// a 32-bit number for %i, two words for %J ...), so the library receives what
// a C caller would pass. Never passes a word a directive did not ask for.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "catalog/catalog.h"
#include "commands.h"
#include "kvxlog.h"

namespace kvx::cli {
namespace {

bool messageNumber(const char *s, int *n) {
  char *end = nullptr;
  errno = 0;
  long long v = std::strtoll(s, &end, 0);
  if (errno || end == s || *end || v < INT32_MIN || v > INT32_MAX) return false;
  *n = static_cast<int>(v);
  return true;
}

}  // namespace

int cmdMsg(int argc, char **argv) {
  if (argc < 1 || !std::strcmp(argv[0], "--help") || !std::strcmp(argv[0], "-h")) {
    std::fputs("usage: kvxlog msg NUMBER [ARG...]\n"
               "Outputs catalog message NUMBER with the arguments, each typed by the directive of the\n"
               "message's catalog text that it fills (%s text; %i %d %x %p %c %n numbers; %J %j 64-bit\n"
               "numbers). The catalog is the file KVXMSGS names, else kvxmsgs.\n"
               "Exit status: 0 output, 1 dropped, 2 bad arguments.\n",
               argc < 1 ? stderr : stdout);
    return argc < 1 ? 2 : 0;
  }
  int number = 0;
  if (!messageNumber(argv[0], &number)) {
    std::fprintf(stderr, "kvxlog msg: '%s' is not a message number\n", argv[0]);
    return 2;
  }
  // The raw text says what each argument is; when the catalog cannot give it,
  // the library's own replacement text (which takes no argument) is output.
  char raw[kCatAssembly + 1];
  ArgWords words{};
  if (catRawText(number, raw, sizeof raw) == 0) {
    char error[160];
    if (!argWordsFor(raw, argc - 1, argv + 1, &words, error, sizeof error)) {
      std::fprintf(stderr, "kvxlog msg: message %d: %s\n", number, error);
      msgClose();
      return 2;
    }
  }
  int r = applyWords([&](auto... w) { return msgn(number, w...); }, words);
  msgClose();
  return r == 0 ? 0 : 1;
}

}  // namespace kvx::cli
