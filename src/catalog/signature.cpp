// Argument signatures of catalog texts (see signature.h), read by the
// directive table the formatter keeps to: notes after a directive are skipped,
// "%%" and letters that are no directive take nothing, %W may carry one digit.
#include "catalog/signature.h"

#include <cstring>

#include "kvxlog_directives.h"

namespace kvx {

namespace {

using directives::Arg;

char classOf(char d) {
  switch (directives::argOf(d)) {
    case Arg::text: return 's';
    case Arg::int32:
    case Arg::int16:
    case Arg::hex32:
    case Arg::byte:
    case Arg::file: return 'i';
    case Arg::pointer: return 'p';
    case Arg::uint64:
    case Arg::int64: return 'J';
    case Arg::expander: return 'k';
    case Arg::none: return 0;
  }
  return 0;
}

// Every directive but "%%" may carry a note.
bool takesNote(char d) { return d && d != '%' && directives::isDirective(d); }

}  // namespace

int catArgSignature(const char *t, size_t len, char *out) {
  int n = 0;
  size_t i = 0;
  auto at = [&](size_t k) { return k < len ? t[k] : '\0'; };
  while (i < len && t[i] && t[i] != '\n') {
    if (t[i++] != '%') continue;
    char d = at(i);
    if (!d) break;
    ++i;
    if (d == '%' || !takesNote(d)) continue;   // both characters stay text (a newline too)
    if (d == 'W' && at(i) >= '0' && at(i) <= '9') ++i;
    if (char c = classOf(d); c && n < kCatSignatureMax - 1) out[n++] = c;
    if (at(i) == '<') {
      while (i < len && t[i] && t[i] != '>') ++i;
      if (i < len && t[i]) ++i;
    }
  }
  out[n] = 0;
  return n;
}

bool catArgsFit(const char *taken, const char *passed) {
  size_t n = std::strlen(taken);
  return n <= std::strlen(passed) && std::strncmp(taken, passed, n) == 0;
}

}  // namespace kvx
