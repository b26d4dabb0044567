// kvxlog msg and kvxlog print: a catalog message by number, output through
// msgn, or formatted with msgp and written to standard output. Each argument
// is typed by the directive of the message's raw catalog text that it fills,
// so the library receives what a C caller would pass; no word is passed that
// a directive did not ask for.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "catalog/catalog.h"
#include "commands.h"
#include "kvxlog.h"
#include "msg/format.h"

namespace kvx::cli {
namespace {

bool messageNumber(const char *s, int *n) {
  char *end = nullptr;
  errno = 0;
  long long v = std::strtoll(s, &end, 10);
  if (errno || end == s || *end || v < INT32_MIN || v > INT32_MAX) return false;
  *n = static_cast<int>(v);
  return true;
}

void usage(const char *name, FILE *to) {
  bool print = !std::strcmp(name, "print");
  std::fprintf(to,
               "usage: kvxlog %s NUMBER [ARG...]\n"
               "%s"
               "Each ARG fills the next directive of the message's catalog text (%%s text; %%i %%d %%x\n"
               "%%p %%c %%n %%K numbers; %%J %%j 64-bit numbers; decimal or 0x hexadecimal; see kvxlog say --help).\n"
               "The catalog is --catalog FILE, else the file KVXMSGS names, else kvxmsgs in the install directory.\n"
               "Exit status: 0 %s, 1 dropped, 2 bad arguments, 3 the catalog has no such message\n"
               "(its replacement text is %s).\n",
               name,
               print ? "Formats catalog message NUMBER and writes the text and a newline to standard output,\n"
                       "without routing it (no event, no display).\n"
                     : "Outputs catalog message NUMBER as one line (and to the event log, as the level allows).\n",
               print ? "written" : "output", print ? "written" : "output");
}

// The shared part of msg and print: the number and the typed words, or an
// exit status. *replaced tells that the catalog stands a replacement text in,
// or has none at all for the number.
int prepare(const char *name, int argc, char **argv, int *number, ArgWords *words, bool *replaced) {
  if (argc < 1) {
    usage(name, stderr);
    return kExitBadArguments;
  }
  if (!messageNumber(argv[0], number)) {
    std::fprintf(stderr, "kvxlog %s: '%s' is not a message number\n", name, argv[0]);
    return kExitBadArguments;
  }
  if (*number < 1) {
    std::fprintf(stderr, "kvxlog %s: message number %d is out of range: catalog messages are numbered from 1\n",
                 name, *number);
    return kExitNoMessage;
  }
  // The raw text says what each argument is. When the catalog cannot give it,
  // the library's replacement text (which takes no argument) stands in.
  char raw[kCatAssembly + 1];
  *words = ArgWords{};
  *replaced = catRawText(*number, raw, sizeof raw) != 0;
  if (*replaced) {  // the exit status says it too, but a status alone is easily missed
    std::fprintf(stderr, "kvxlog %s: message %d is not in the catalog%s\n", name, *number,
                 argc > 1 ? "; its arguments are not used" : "");
    return -1;
  }
  if (!raw[0]) {   // a record with no text: the library outputs an empty one
    std::fprintf(stderr, "kvxlog %s: message %d has no text in the catalog%s\n", name, *number,
                 argc > 1 ? "; its arguments are not used" : "");
    *replaced = true;
    return -1;
  }
  char error[160];
  if (!argWordsFor(raw, argc - 1, argv + 1, words, error, sizeof error)) {
    std::fprintf(stderr, "kvxlog %s: message %d: %s\n", name, *number, error);
    return kExitBadArguments;
  }
  return -1;
}

}  // namespace

int cmdMsg(int argc, char **argv) {
  if (argc >= 1 && isHelp(argv[0])) {
    usage("msg", stdout);
    return 0;
  }
  int number = 0;
  ArgWords words;
  bool replaced = false;
  int rc = prepare("msg", argc, argv, &number, &words, &replaced);
  if (rc < 0) {
    int r = applyWords([&](auto... w) { return msgn(number, w...); }, words);
    rc = replaced ? kExitNoMessage : r == 0 ? 0 : 1;
  }
  msgClose();
  return rc;
}

int cmdPrint(int argc, char **argv) {
  if (argc >= 1 && isHelp(argv[0])) {
    usage("print", stdout);
    return 0;
  }
  int number = 0;
  ArgWords words;
  bool replaced = false;
  int rc = prepare("print", argc, argv, &number, &words, &replaced);
  if (rc < 0) {
    char out[kMsgBuffer];   // msgp needs 512 bytes; the severity tag may follow the NUL
    char *end = applyWords([&](auto... w) { return msgp(0, number, out, w...); }, words);
    std::fflush(stdout);
    std::fwrite(out, 1, static_cast<size_t>(end - out), stdout);
    std::fputc('\n', stdout);
    rc = std::fflush(stdout) == 0 ? (replaced ? kExitNoMessage : 0) : 1;
  }
  msgClose();
  return rc;
}

}  // namespace kvx::cli
