// Code page names as users and systems spell them ("utf8", "ISO-8859-15",
// "eucJP", Windows code page 1252) in the names the conversion map uses, and
// the few conversions the engine makes without the map. Nothing here reads
// the map or allocates.
#pragma once
#include <cstdint>

#include "cc/cc.h"

namespace kvx {

constexpr int kCcNameSize = 21;   // a code page name and its NUL

// The map's name for name (upper-cased; a spelling it does not know stays as
// it is, upper-cased); false when name is empty or longer than 20 characters.
bool ccCanonicalName(const char *name, char *out);
// The map's name for a Windows code page number (GetACP).
void ccNameOfCodePageNumber(uint32_t number, char *out);

// Whether text in the code page is a string of bytes in which ASCII stands
// for itself (UTF-8, the single- and double-byte pages): false for the pages
// of 16- and 32-bit units (UTF-16, UTF-32, UCS-2, UCS-4), in any spelling.
bool ccIsBytePage(const char *name);

// Conversions between canonical names that need no map: ISO8859-1 to UTF-8
// (Latin-1 is the first 256 Unicode values) and ISO8859-1 to CP1252 (the same
// characters from 0xA0 up; the C1 controls become "?"), and any pair the
// engine treats as no conversion (the same name, "UNDEFINED"). Returns true
// with the handle (null for no conversion), or false for any other pair.
bool ccOpenBuiltin(const char *from, const char *to, Conversion **handleOut);

}  // namespace kvx
