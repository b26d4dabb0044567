// Helpers of the conversion-map suite: the map built for the tests, the
// engine run with a destination large enough for any kind, and (on Linux)
// the system's iconv as the reference to compare with.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cc/cc.h"

namespace kvx::test {

using Bytes = std::string;

std::string mapPath();   // convmap.cp of the build tree
bool mapPresent();
// Points the engine at the test map, with fresh engine state.
void useMap();

struct Converted {
  int open = -1;      // ccOpenConversion's result
  int16_t result = 0; // ccConvert's result
  Bytes out;
};
// Opens (quietly) and converts src in one call.
Converted engineConvert(const std::string &from, const std::string &to, const Bytes &src);

#ifndef _WIN32
// The system's iconv; false when it refuses the input or the names.
bool iconvConvert(const std::string &from, const std::string &to, const Bytes &src, Bytes &out);
// The codes iconv reads as one character (single bytes and lead-trail pairs),
// and the Unicode values (BMP) it can write in the code page.
std::vector<uint32_t> iconvCodes(const std::string &cp);
std::vector<uint32_t> iconvRepertoire(const std::string &cp);
#endif

Bytes utf8(uint32_t v);
Bytes codeBytes(uint32_t code);   // one byte below 0x100, else two, high first

}  // namespace kvx::test
