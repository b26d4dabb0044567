// Argument signatures of catalog texts (see signature.h), read by the
// formatter's own walk of the directives (dirWalk).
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
    case kSigInNote: return "a note <...> holds a directive that reads an argument, which is never read";
    default: return "";
  }
}

// Both forms are gathered in one walk: letters without a position go straight into out, positioned
// ones into byPosition, which then overwrites out from the start. For "%2$s %1$i" the slots give
// "is" and the result is 2; a text without arguments gives "" and 0.
int catArgSignature(const char *t, size_t len, char *out) {
  int inOrder = 0, highest = 0, problem = 0;
  bool positioned = false, expander = false;
  char byPosition[kDirMaxPosition + 1] = {};
  bool inNote = false;
  auto noteReads = [&inNote](const char *note, unsigned long n) {
    // Starts past the "<", since the walk hands over the note with its brackets.
    dirForEachArgument(note + 1, n - 1, [&inNote](const DirParsed &) { inNote = true; });
  };
  dirWalk(
      t, len,
      [&](const DirParsed &d) {
        if (d.kind == kDirExpander) expander = true;
        if (d.position == 0) {
          // Keeps the last byte for the NUL; letters beyond that are dropped and not counted.
          if (inOrder < kCatSignatureMax - 1) out[inOrder++] = d.kind;
          return;
        }
        positioned = true;
        char &slot = byPosition[d.position];
        // Reusing a position with the same kind is allowed: "%1$s %1$s" takes one "s".
        if (slot && slot != d.kind) problem = kSigConflict;
        if (!slot) slot = d.kind;
        if (d.position > highest) highest = d.position;
      },
      noteReads);
  if (!positioned) {
    out[inOrder] = 0;
    return inNote ? kSigInNote : inOrder;
  }
  int n = 0;
  for (int p = 1; p <= highest; ++p) {
    out[n++] = byPosition[p] ? byPosition[p] : '?';
    // A conflict found during the walk is kept over a gap.
    if (!byPosition[p] && !problem) problem = kSigGap;
  }
  out[n] = 0;
  if (inNote) return kSigInNote;
  if (expander) return kSigExpander;  // never positioned itself, so it would read as mixed
  if (inOrder) return kSigMixed;
  return problem ? problem : n;
}

// A prefix test: taken "i" fits passed "is", but "is" does not fit "i".
bool catArgsFit(const char *taken, const char *passed) {
  size_t n = std::strlen(taken);
  return n <= std::strlen(passed) && std::strncmp(taken, passed, n) == 0;
}

}  // namespace kvx
