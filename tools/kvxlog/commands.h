// The CLI's subcommands: each takes the arguments after its own name and
// returns the process exit status.
#pragma once

namespace kvx::cli {

int cmdSay(int argc, char **argv);       // kvxlog say FORMAT ARGS...
int cmdMsg(int argc, char **argv);       // kvxlog msg N ARGS...
int cmdCatalog(int argc, char **argv);   // kvxlog catalog compile|dump|mc
int cmdConvert(int argc, char **argv);   // kvxlog convert --from CP --to CP
int cmdMap(int argc, char **argv);       // kvxlog map build|dump
int cmdEvents(int argc, char **argv);    // kvxlog events

// Arguments typed by the directives they fill, as 32-bit words (and pairs
// for %J and %j), for passing on to a variable-argument export.
struct ArgWords {
  unsigned long long words[32];
  int count;
};

}  // namespace kvx::cli
