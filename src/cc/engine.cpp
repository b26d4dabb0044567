// The conversion engine (placeholder until it lands: every conversion is a
// bounded copy).
#include <cstring>

#include "cc/cc.h"

namespace kvx {
int16_t ccConvert(void *dst, uint32_t dstSize, const void *src, uint32_t srcLen, Conversion *, uint32_t *outLen) {
  uint32_t n = srcLen < dstSize ? srcLen : dstSize;
  std::memcpy(dst, src, n);
  *outLen = n;
  return n < srcLen ? kCcTooSmall : kCcOk;
}
int ccOpenConversion(const char *, const char *, uint32_t, Conversion **handleOut) { *handleOut = nullptr; return 0; }
uint32_t ccMaxConvertedSize(uint32_t n, Conversion *, uint32_t cap) { return n < cap ? n : cap; }
bool ccProcessIsMultiByte() { return false; }
int ccTrailBytes(unsigned char) { return 0; }
void ccResetForTests() {}
}  // namespace kvx
