// kvxlog: the command-line face of the library. Global options before the
// command set the library's event-log settings (source, level, install
// directory, message file); the command then runs. A bad option is refused
// with exit status 2 before anything is set or output.
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "fs/env_vars.h"
#include "kvxlog.h"
#include "output.h"
#include "mem/memchk.h"
#include "os/os.h"

namespace {

// run gets the arguments after the command's name and returns the exit status. summary repeats the
// name, since usage prints it alone.
struct Command {
  const char *name;
  int (*run)(int, char **);
  const char *summary;
};

// runCommand looks commands up here and usage lists them in this order, so a new row is enough to
// add a command to both.
const Command kCommands[] = {
    {"say", kvx::cli::cmdSay, "say FORMAT [ARG...]      format a literal message and output it"},
    {"msg", kvx::cli::cmdMsg, "msg NUMBER [ARG...]      output a catalog message by number"},
    {"print", kvx::cli::cmdPrint, "print NUMBER [ARG...]    write a catalog message's text to standard output"},
    {"catalog", kvx::cli::cmdCatalog,
     "catalog compile|check|dump|header|mc|po\n                           build, check or show a catalog; write a typed header or "
     "a PO file"},
    {"convert", kvx::cli::cmdConvert, "convert --from CP --to CP  convert standard input to standard output"},
    {"map", kvx::cli::cmdMap, "map build|dump           write or show the conversion map convmap.cp"},
    {"events", kvx::cli::cmdEvents, "events                   show the events this machine's event log received"},
    {"lint", kvx::cli::cmdLint,
     "lint FILE... [-- FLAGS]    check C and C++ calls of the exports against their formats"},
};

// The stream decides the status: help that was asked for goes to stdout and gives 0, while help
// shown because of a mistake goes to stderr and gives 2.
int usage(FILE *to) {
  std::fprintf(to,
               "usage: kvxlog [OPTION...] COMMAND [ARG...]\n\n"
               "options (before the command):\n"
               "  --source NAME    event source: events go to NAME_KAVEX (default KAVEX)\n"
               "  --level LEVEL    event-log level: none, brief, normal (default) or full\n"
               "  --dlc DIR        install directory, in place of DLC\n"
               "  --catalog FILE   message catalog, in place of KVXMSGS\n"
               "  --memchk MODE    run the command under the memory checker: track (leaks) or\n"
               "                   guard (overwrites); its log is memchk<pid>.log here\n"
               "  -h, --help       show this and exit\n"
               "  --version        show the version and exit\n\n"
               "commands:\n");
  for (const Command &c : kCommands) std::fprintf(to, "  %s\n", c.summary);
  std::fprintf(to, "\nenvironment:\n");
  for (const kvx::EnvVarInfo &v : kvx::kEnvVarInfo) std::fprintf(to, "  %-18s %s\n", v.name, v.what);
  std::fprintf(to, "\nkvxlog COMMAND --help shows a command's arguments; man kvxlog has the rest.\n");
  return to == stdout ? 0 : kvx::cli::kExitBadArguments;
}

// A null value leaves out the colon too: bad("unknown option", "--x") prints "kvxlog: unknown
// option: --x", and the status comes back for the caller to return.
int bad(const char *what, const char *value) {
  std::fprintf(stderr, "kvxlog: %s%s%s\n", what, value ? ": " : "", value ? value : "");
  return kvx::cli::kExitBadArguments;
}

// --memchk MODE: tracking ("track", 1) or guarding ("guard", 2).
int memchkMode(const char *s) {
  if (!std::strcmp(s, "1") || !std::strcmp(s, "track")) return 1;
  if (!std::strcmp(s, "2") || !std::strcmp(s, "guard")) return 2;
  // parseOptions refuses any negative mode, so this must stay apart from 0, which means no
  // checker.
  return -1;
}

// The pointers lead into argv and are not copies. Null means the option was not given, and run
// then leaves that setting alone; when an option is repeated, the last value wins.
struct Options {
  const char *source = nullptr, *level = nullptr, *dlc = nullptr, *catalog = nullptr;
  int memchk = 0;
};

// "--name VALUE" or "--name=VALUE" at argv[*i]; advances *i past the value.
bool optionValue(int argc, char **argv, int *i, const char *name, const char **value, bool *missing) {
  size_t n = std::strlen(name);
  const char *a = argv[*i];
  if (std::strncmp(a, name, n) != 0) return false;
  // "--source=" counts as given, with an empty value, and is not reported as missing.
  if (a[n] == '=') {
    *value = a + n + 1;
    return true;
  }
  // Only a prefix matched: "--sourceX" is not "--source", so the caller goes on to the other names
  // and ends at the unknown option.
  if (a[n] != 0) return false;
  // Still true, so the caller stops at this name and can say what the option needs, instead of
  // calling it unknown. *value is left as it was.
  if (*i + 1 >= argc) {
    *missing = true;
    return true;
  }
  *value = argv[++*i];
  return true;
}

// The library keeps 127 characters of a source name and 255 of a path; a
// longer value would silently name something else, so it is refused.
int parseOptions(int argc, char **argv, int *next, Options *o) {
  // Starts past the program name. Returns 0 to go on, with *next at the command, -1 when help or
  // the version was shown, or the exit status of a refusal. Options are only collected here, so a
  // bad one late in the line leaves the library's settings untouched.
  int i = 1;
  // Stops at the first argument without a leading '-', which is the command; options after it are
  // the command's own. optionValue moves i onto a separate value and the loop then steps past it:
  // with "--level full say", i goes from 1 to 2 there, then to 3 at "say".
  for (; i < argc && argv[i][0] == '-'; ++i) {
    if (kvx::cli::isHelp(argv[i])) return usage(stdout) - 1;   // -1: done, exit 0
    if (!std::strcmp(argv[i], "--version")) {
      std::printf("kvxlog %s\n", KVX_VERSION);
      return -1;
    }
    const char *v = nullptr;
    bool missing = false;
    if (optionValue(argc, argv, &i, "--source", &v, &missing)) {
      if (missing) return bad("--source needs a NAME", nullptr);
      if (std::strlen(v) > 127) return bad("--source NAME is longer than 127 characters", nullptr);
      o->source = v;
    } else if (optionValue(argc, argv, &i, "--level", &v, &missing)) {
      if (missing) return bad("--level needs none, brief, normal or full", nullptr);
      o->level = v;
    } else if (optionValue(argc, argv, &i, "--dlc", &v, &missing)) {
      if (missing) return bad("--dlc needs a DIR", nullptr);
      if (std::strlen(v) > 255) return bad("--dlc DIR is longer than 255 characters", nullptr);
      o->dlc = v;
    } else if (optionValue(argc, argv, &i, "--catalog", &v, &missing)) {
      if (missing) return bad("--catalog needs a FILE", nullptr);
      if (std::strlen(v) > 255) return bad("--catalog FILE is longer than 255 characters", nullptr);
      o->catalog = v;
    } else if (optionValue(argc, argv, &i, "--memchk", &v, &missing)) {
      // v is still null when the value is missing, so memchkMode must not be called then.
      o->memchk = missing ? -1 : memchkMode(v);
      if (o->memchk < 0) return bad("--memchk takes track or guard", nullptr);
    } else {
      return bad("unknown option", argv[i]);
    }
  }
  *next = i;
  // Options alone are not enough: without a command, usage goes to stderr and the status is 2.
  if (i >= argc) return usage(stderr);
  return 0;
}

// argv[0] is the command's name and must exist; parseOptions has refused a line without one.
int runCommand(int argc, char **argv) {
  for (const Command &c : kCommands)
    if (!std::strcmp(argv[0], c.name)) return c.run(argc - 1, argv + 1);
  std::fprintf(stderr, "kvxlog: unknown command '%s'\n", argv[0]);
  return usage(stderr);
}

int run(int argc, char **argv) {
  Options o;
  int next = 0;
  int rc = parseOptions(argc, argv, &next, &o);
  // Turns the -1 of help and version into exit status 0 and passes a refusal's 2 on.
  if (rc != 0) return rc < 0 ? 0 : rc;
  // The level is checked first: an unknown one changes nothing.
  if (o.level && evtlevel(o.level) != 0)
    return bad("unknown level (none, brief, normal or full)", o.level);
  if (o.source) evtsetsrc(o.source);
  if (o.dlc) evtsetdlc(o.dlc);
  if (o.catalog) evtsetkvxmsg(o.catalog);
  // Without --memchk the command runs directly and its status is returned as it is.
  if (o.memchk <= 0) return runCommand(argc - next, argv + next);
  kvx::memchkStart(o.memchk, 0, nullptr);
  rc = runCommand(argc - next, argv + next);
  // Comes after the command has returned, so that its whole run lies between start and stop; rc
  // keeps the command's status, which the checker does not change.
  kvx::memchkStop("kvxlog/main", __LINE__);
  std::fprintf(stderr, "kvxlog: memory checker log memchk%d.log\n", kvx::osGetPid());
  return rc;
}

}  // namespace

// Every command's output is checked at the end: a lost line is a failure.
int main(int argc, char **argv) {
  // Comes before run, so that the help and version text printed while parsing options also falls
  // after the start.
  kvx::cli::outputWatchStart();
  return kvx::cli::outputFinish(run(argc, argv));
}
