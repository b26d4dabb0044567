// Argument signatures of catalog texts (see signature.h). The reading must
// stay in step with the formatter's: notes after a directive are skipped, "%%"
// and letters that are no directive take nothing, %W may carry one digit.
#include "catalog/signature.h"

#include <cstring>

namespace kvx {

namespace {

char classOf(char d) {
  if (d && std::strchr("CFNs", d)) return 's';
  if (d && std::strchr("DilXxbdtcn", d)) return 'i';
  if (d == 'p') return 'p';
  if (d == 'J' || d == 'j') return 'J';
  if (d == 'K' || d == 'k') return 'k';
  return 0;
}

bool takesNote(char d) { return d && std::strchr("BCDEFGJKLMNOTWXbcdgijklnprstx", d); }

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
