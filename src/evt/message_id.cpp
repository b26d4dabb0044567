// FNV-1a in 128 bits with two 64-bit halves: the 32-bit target has no
// 128-bit integer, and the id must come out the same on both.
#include "evt/message_id.h"

#include "msg/format.h"

namespace kvx {
namespace {

struct Fnv128 {
  uint64_t hi = 0x6c62272e07bb0142ull, lo = 0x62b821756295c58dull;  // the offset basis

  void add(unsigned char c) {
    lo ^= c;
    // h * (2^88 + 0x13B) modulo 2^128.
    constexpr uint64_t k = 0x13B;
    uint64_t a = (lo & 0xffffffffu) * k, t = (a >> 32) + (lo >> 32) * k;
    uint64_t newLo = (t << 32) | (a & 0xffffffffu);
    hi = hi * k + (t >> 32) + (lo << 24);
    lo = newLo;
  }
};

void putHex(uint64_t v, char *out) {
  for (int i = 15; i >= 0; --i, v >>= 4) out[i] = "0123456789abcdef"[v & 0xF];
}

}  // namespace

void evtMessageId(const char *baseName, int32_t number, char *out) {
  Fnv128 h;
  for (int i = 0; i < 63 && baseName[i]; ++i) h.add(static_cast<unsigned char>(baseName[i]));  // at most 63 bytes
  h.add(':');
  char digits[12];
  msgDecimal32(digits, number);
  for (const char *p = digits; *p; ++p) h.add(static_cast<unsigned char>(*p));
  putHex(h.hi, out);
  putHex(h.lo, out + 16);
  out[32] = 0;
}

}  // namespace kvx
