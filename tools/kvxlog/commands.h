// The CLI's subcommands: each takes the arguments after its own name and
// returns the process exit status (0 done, 1 dropped or failed, 2 bad
// arguments, 3 the catalog gave a replacement text in place of the message, or
// none: the number is out of range or its record holds no text).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace kvx::cli {

int cmdSay(int argc, char **argv);       // kvxlog say FORMAT ARGS...
int cmdMsg(int argc, char **argv);       // kvxlog msg N ARGS...
int cmdPrint(int argc, char **argv);     // kvxlog print N ARGS...
int cmdCatalog(int argc, char **argv);   // kvxlog catalog compile|dump|mc|check|header
int cmdCatalogHeader(int argc, char **argv);  // kvxlog catalog header (the arguments after it)
int cmdCatalogJournal(int argc, char **argv);  // kvxlog catalog journal (the arguments after it)
int cmdCatalogPo(int argc, char **argv);      // kvxlog catalog po export|import
int cmdConvert(int argc, char **argv);   // kvxlog convert --from CP --to CP
int cmdMap(int argc, char **argv);       // kvxlog map build|dump
int cmdEvents(int argc, char **argv);    // kvxlog events
int cmdLint(int argc, char **argv);      // kvxlog lint [--catalog SRC]... FILE... [-- FLAGS]

// The header of a catalog source text, C++ or C (c), in namespace ns, naming
// src as its origin; false with *why when the source is refused.
bool catalogHeaderText(const std::string &text, const char *ns, bool c, const char *src, std::string *result,
                       std::string *why);

constexpr int kExitBadArguments = 2;
constexpr int kExitNoMessage = 3;

// Arguments typed by the directives they fill, as a C caller would pass them
// to a variable-argument export. Each word is one pointer-sized slot of the
// platform's variable arguments: a text as its address, a 32-bit number
// widened (the callee reads the low half on 64-bit targets), a 64-bit number
// (%J %j) one slot on 64-bit targets and two words, low first, on 32-bit ones.
constexpr int kMaxWords = 32;
struct ArgWords {
  uintptr_t words[kMaxWords];
  int count;
};

// Fill out from the arguments by the directives of format, read the way the
// formatter reads them. False, with a line in error, when an argument is
// missing, left over, not a number of the directive's size, or the words
// would not fit.
bool argWordsFor(const char *format, int argc, char **argv, ArgWords *out, char *error, size_t errorSize);

// Call f with all kMaxWords words of a, in order: a real variable-argument
// call. Words past a.count are zero; the callee never reads them and the
// caller removes them, as with any surplus variable argument.
template <typename F, size_t... I>
auto applyWords(F &&f, const ArgWords &a, std::index_sequence<I...>) {
  return f(a.words[I]...);
}
template <typename F>
auto applyWords(F &&f, const ArgWords &a) {
  return applyWords(f, a, std::make_index_sequence<kMaxWords>{});
}

// text converted from one code page to another (canonical names); false
// when there is no such conversion.
bool convertText(const char *from, const char *to, std::string *text);

// "--help" or "-h".
bool isHelp(const char *arg);

}  // namespace kvx::cli
