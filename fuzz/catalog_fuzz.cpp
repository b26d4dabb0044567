// The catalog reader: arbitrary message-file bytes, arbitrary numbers.
#include <cstring>

#include "kvxlog.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kvx::fuzz::quietPlatform();
  if (size < 8) return 0;
  int32_t numbers[2];
  std::memcpy(numbers, data, 8);
  std::string path = kvx::fuzz::writeScratch("kvxmsgs", data + 8, size - 8);
  evtsetkvxmsg(path.c_str());
  msgClose();
  char out[512];
  // A text holds at most 380 characters, so at most 190 directives take an
  // argument: pass 200, each valid as a text and as a number.
  const char *a = "argument";
#define A10 a, a, a, a, a, a, a, a, a, a
#define A200 A10, A10, A10, A10, A10, A10, A10, A10, A10, A10, A10, A10, A10, A10, A10, A10, A10, A10, A10, A10
  msgp(0, numbers[0], out, A200);
  msgn(numbers[1] % 4000, A200);
  msgp(0, numbers[0], out, A200);  // from the cache this time
  msgClose();
  return 0;
}
