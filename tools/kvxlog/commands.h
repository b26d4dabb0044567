// The CLI's subcommands: each takes the arguments after its own name and
// returns the process exit status.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>

namespace kvx::cli {

int cmdSay(int argc, char **argv);       // kvxlog say FORMAT ARGS...
int cmdMsg(int argc, char **argv);       // kvxlog msg N ARGS...
int cmdCatalog(int argc, char **argv);   // kvxlog catalog compile|dump|mc
int cmdConvert(int argc, char **argv);   // kvxlog convert --from CP --to CP
int cmdMap(int argc, char **argv);       // kvxlog map build|dump
int cmdEvents(int argc, char **argv);    // kvxlog events

// Arguments typed by the directives they fill, one variable-argument slot
// each (a pointer-sized word: texts as their address, numbers widened, %J and
// %j one 64-bit slot on 64-bit targets and two words, low first, on 32-bit
// ones), for passing on to a variable-argument export.
struct ArgWords {
  uintptr_t words[32];
  int count;
};

// Fill out from the arguments by the directives of format, read the way the
// formatter reads them. False, with a line in error, when an argument is
// missing, left over, not a number, or there are too many.
bool argWordsFor(const char *format, int argc, char **argv, ArgWords *out, char *error, size_t errorSize);

// Call f with every word of a, in order (unused words trail harmlessly).
template <typename F, size_t... I>
auto applyWords(F &&f, const ArgWords &a, std::index_sequence<I...>) {
  return f(a.words[I]...);
}
template <typename F>
auto applyWords(F &&f, const ArgWords &a) {
  return applyWords(f, a, std::make_index_sequence<32>{});
}

}  // namespace kvx::cli
