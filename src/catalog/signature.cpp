// Argument signatures of catalog texts (see signature.h), read through the
// directive table the formatter reads: notes after a directive are skipped,
// "%%" and letters that are no directive take nothing.
#include "catalog/signature.h"

#include <cstring>

#include "catalog/directive.h"

namespace kvx {

const char *catSignatureProblem(int code) {
  switch (code) {
    case kSigMixed: return "some argument directives carry a position (%2$s) and some do not";
    case kSigGap: return "a position below the highest one is never used";
    case kSigConflict: return "one position is read as two different kinds";
    case kSigExpander: return "%K and %k cannot stand in a text with positions";
    default: return "";
  }
}

int catArgSignature(const char *t, size_t len, char *out) {
  int inOrder = 0, highest = 0, problem = 0;
  bool positioned = false, expander = false;
  char byPosition[kDirMaxPosition + 1] = {};
  size_t i = 0;
  while (i < len && t[i] && t[i] != '\n') {
    if (t[i++] != '%') continue;
    DirParsed d = dirParse(t + i, len - i);
    if (!d.letter) break;
    i += static_cast<size_t>(d.length);
    if (d.kind == kDirNone) continue;  // both characters stay text (a newline too)
    i += dirNoteLength(t + i, len - i);
    if (!dirTakesArgument(d.kind)) continue;
    if (d.kind == kDirExpander) expander = true;
    if (d.position == 0) {
      if (inOrder < kCatSignatureMax - 1) out[inOrder++] = d.kind;
      continue;
    }
    positioned = true;
    char &slot = byPosition[d.position];
    if (slot && slot != d.kind) problem = kSigConflict;
    if (!slot) slot = d.kind;
    if (d.position > highest) highest = d.position;
  }
  if (!positioned) {
    out[inOrder] = 0;
    return inOrder;
  }
  int n = 0;
  for (int p = 1; p <= highest; ++p) {
    out[n++] = byPosition[p] ? byPosition[p] : '?';
    if (!byPosition[p] && !problem) problem = kSigGap;
  }
  out[n] = 0;
  if (expander) return kSigExpander;  // never positioned itself, so it would read as mixed
  if (inOrder) return kSigMixed;
  return problem ? problem : n;
}

bool catArgsFit(const char *taken, const char *passed) {
  size_t n = std::strlen(taken);
  return n <= std::strlen(passed) && std::strncmp(taken, passed, n) == 0;
}

}  // namespace kvx
