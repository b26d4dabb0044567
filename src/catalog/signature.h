// The arguments a catalog text takes, read the way the formatter reads its
// directives: one letter per argument-taking directive, in order (s a text,
// i a 32-bit number, p a pointer-sized number, J a 64-bit number, k what the
// display's expander takes). Used to hold a translation to its base text and
// a library message to what the library passes; it never formats anything.
#pragma once
#include <cstddef>

namespace kvx {

constexpr int kCatSignatureMax = 256;   // letters and a NUL: more than any 400-byte text holds

// The letters of text (len bytes, ending early at a NUL or newline) into out
// (kCatSignatureMax bytes); returns their count.
int catArgSignature(const char *text, size_t len, char *out);

// True when a text with signature taken may be given the arguments passed:
// it reads no argument past them and each one as what it is.
bool catArgsFit(const char *taken, const char *passed);

}  // namespace kvx
