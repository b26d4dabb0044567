// The arguments a catalog text takes, read through the directive table: one
// letter per argument, by position (s a text, i a 32-bit number, p a
// pointer-sized number, J a 64-bit number, k what the display's expander
// takes). A text without positions reads its arguments in order, so "%i %s"
// and "%2$s %1$i" take the same "is". Used to hold a translation to its base
// text and a library message to what the library passes; it formats nothing.
#pragma once
#include <cstddef>

namespace kvx {

constexpr int kCatSignatureMax = 256;  // letters and a NUL: more than any 400-byte text holds

// Why a text's positions cannot be read (catArgSignature's negative results).
constexpr int kSigMixed = -1;               // some argument directives carry a position and some do not
constexpr int kSigGap = -2;                 // a position below the highest is never used
constexpr int kSigConflict = -3;            // one position read as two classes
constexpr int kSigExpander = -4;            // %K or %k in a text with positions
constexpr int kSigInNote = -5;              // a note holds an argument directive (the formatter skips it)
const char *catSignatureProblem(int code);  // the words for one of them

// The letters of text (len bytes, ending early at a NUL or newline) into out
// (kCatSignatureMax bytes); returns their count, or one of the codes above
// with out holding the letters as far as they could be read ("?" for a gap).
int catArgSignature(const char *text, size_t len, char *out);

// True when a text with signature taken may be given the arguments passed:
// it reads no argument past them and each one as what it is.
bool catArgsFit(const char *taken, const char *passed);

}  // namespace kvx
