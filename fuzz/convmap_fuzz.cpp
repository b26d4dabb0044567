// The conversion map loader and table builders on arbitrary "convmap.cp"
// bytes: the map is read through KVXCONV from a fresh engine, several pairs
// are set up and each conversion made is run on a fixed text, with the
// worst-case destination and one byte less.
#include <cstdlib>

#include "core/core.h"
#include "msg/context.h"
#include "fuzz_convert_common.h"
#include "mem/pool.h"
#include "support.h"

namespace {
struct Pair {
  const char *from, *to;
};
const Pair kPairs[] = {
    {"ISO8859-1", "UTF-8"}, {"UTF-8", "ISO8859-1"}, {"ISO8859-1", "IBM850"}, {"DB", "UTF-8"},
    {"UTF-8", "DB"},        {"DB", "UTF-16"},       {"UTF-16", "DB"},        {"UTF-16LE", "ISO8859-1"},
    {"UTF-16", "UTF-8"},    {"UTF-8", "UTF-16BE"},  {"SHIFT-JIS", "EUCJIS"}, {"X", "Y"},
};
const char kText[] = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xEF\x82\xAC \x81\x40\x82\xA0 \xE4\xB8\x80 \xF0\x9F\x98\x80 a\0b\xD8";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kvx::fuzz::quietPlatform();
  kvx::ccResetForTests();   // closes the map of the last input
  std::string path = kvx::fuzz::writeScratch("convmap.cp", data, size);
  setenv("KVXCONV", path.c_str(), 1);
  for (const Pair &p : kPairs) {
    for (uint32_t flags : {0x2u, 0x1u}) {
      kvx::Conversion *h = nullptr;
      if (kvx::ccOpenConversion(p.from, p.to, flags, &h) != 0 || !h) continue;
      kvx::fuzz::convertAllWays(h, reinterpret_cast<const uint8_t *>(kText), sizeof kText - 1);
    }
  }
  // Everything set up stays until the process ends; start afresh so that a
  // long run does not keep every input's tables.
  kvx::ccResetForTests();
  kvx::poolResetForTests();
  kvx::coreResetForTests();
  return 0;
}
