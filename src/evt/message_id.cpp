// FNV-1a in 128 bits with two 64-bit halves: the 32-bit target has no
// 128-bit integer, and the id must come out the same on both.
#include "evt/message_id.h"

#include <cstdio>

namespace kvx {

void evtMessageId(const char *baseName, int32_t number, char *out) {
  char key[96];
  std::snprintf(key, sizeof key, "%.63s:%d", baseName, static_cast<int>(number));
  uint64_t hi = 0x6c62272e07bb0142ull, lo = 0x62b821756295c58dull;  // the offset basis
  for (const char *p = key; *p; ++p) {
    lo ^= static_cast<unsigned char>(*p);
    // h * (2^88 + 0x13B) modulo 2^128.
    constexpr uint64_t c = 0x13B;
    uint64_t a = (lo & 0xffffffffu) * c, t = (a >> 32) + (lo >> 32) * c;
    uint64_t newLo = (t << 32) | (a & 0xffffffffu);
    hi = hi * c + (t >> 32) + (lo << 24);
    lo = newLo;
  }
  std::snprintf(out, kEvtMessageIdSize, "%016llx%016llx", static_cast<unsigned long long>(hi),
                static_cast<unsigned long long>(lo));
}

}  // namespace kvx
