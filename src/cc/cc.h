// Code-page conversion, as the rest of the library sees it: open a conversion
// between two named code pages, convert a byte string with it. A null handle
// means the text is copied unchanged.
#pragma once
#include <cstdint>

namespace kvx {

struct Conversion;   // opaque: the handle given out by ccOpenConversion

// ccConvert results.
enum : int16_t {
  kCcOk = 0, kCcReplaced = -2, kCcTwoStepFailed = 1, kCcInvalid = 3, kCcTooSmall = 4, kCcSurrogate = 6,
};

int16_t ccConvert(void *dst, uint32_t dstSize, const void *src, uint32_t srcLen, Conversion *handle,
                  uint32_t *outLen);
int ccOpenConversion(const char *fromName, const char *toName, uint32_t flags, Conversion **handleOut);
uint32_t ccMaxConvertedSize(uint32_t n, Conversion *handle, uint32_t cap);

// The process code page: whether it is multi-byte, and how many trailing bytes
// each lead byte announces (0 for a single-byte character).
bool ccProcessIsMultiByte();
int ccTrailBytes(unsigned char lead);

void ccResetForTests();   // tests only: caches and map as at load

}  // namespace kvx
