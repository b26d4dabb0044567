// Converters between UTF-8, UTF-16 and UTF-32 with the lenient decoding the
// engine has always used (trailing bytes untested, overlong forms accepted),
// and the process-wide byte-order state. They never write a unit that does not
// fit whole before the target end, and read whole units only.
#pragma once
#include <cstdint>

#include "cc/cc.h"

namespace kvx {

// Byte-order state: set just before a conversion, cleared right after.
struct CcByteOrder {
  bool sourceSwap = false;
  bool targetSwap = false;
};
void ccSetByteOrder(const Conversion *handle);  // null: both off

// Trailing bytes announced by a UTF-8 first byte (0 for 0x00..0xBF).
int ccUtf8TrailCount(uint8_t first);
// Decodes one sequence at *p (before end): 0 with the value, *p past it; 3
// when the sequence would reach the end (nothing consumed).
int16_t ccUtf8Decode(const uint8_t **p, const uint8_t *end, uint32_t *value);
// Writes one value as UTF-8 by the engine's rules: 0, 4 (does not fit; nothing
// written) or 6 ("?" written for a surrogate value; *dst not moved).
int16_t ccUtf8PutValue(uint32_t v, uint8_t **dst, uint8_t *end);

using CcUnicodeFn = int16_t (*)(const uint8_t **src, const uint8_t *srcEnd, uint8_t **dst, uint8_t *dstEnd);
int16_t ccUtf16ToUtf8(const uint8_t **src, const uint8_t *srcEnd, uint8_t **dst, uint8_t *dstEnd);
int16_t ccUtf8ToUtf16(const uint8_t **src, const uint8_t *srcEnd, uint8_t **dst, uint8_t *dstEnd);
int16_t ccUtf32ToUtf8(const uint8_t **src, const uint8_t *srcEnd, uint8_t **dst, uint8_t *dstEnd);
int16_t ccUtf8ToUtf32(const uint8_t **src, const uint8_t *srcEnd, uint8_t **dst, uint8_t *dstEnd);
int16_t ccUtf16ToUtf32(const uint8_t **src, const uint8_t *srcEnd, uint8_t **dst, uint8_t *dstEnd);
int16_t ccUtf32ToUtf16(const uint8_t **src, const uint8_t *srcEnd, uint8_t **dst, uint8_t *dstEnd);

// Unit access honouring the switches.
uint16_t ccLoad16(const uint8_t *p, bool swap);
void ccStore16(uint8_t *p, uint16_t u);
void ccSwapUnits(uint8_t *begin, uint8_t *end, int unitSize);

}  // namespace kvx
