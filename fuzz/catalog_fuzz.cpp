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
  const char *arg = "argument";
  msgp(0, numbers[0], out, arg, arg, arg, arg, arg, arg, arg, arg);
  msgn(numbers[1] % 4000, arg, arg, arg, arg, arg, arg, arg, arg);
  msgp(0, numbers[0], out, arg, arg, arg, arg, arg, arg, arg, arg);  // from the cache this time
  msgClose();
  return 0;
}
