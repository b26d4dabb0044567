// The six Unicode form converters and the byte-order state. Bad input is
// treated leniently, as the stored conversions expect: trailing bytes are not
// checked, unpaired surrogates pass where a form can hold them. Target units
// are byte-swapped in a pass of their own after the loop.
#include "cc/cc_unicode.h"
#include "cc/cc_state.h"

#include <cstring>

#include "cc/cc_ascii.h"
#include "cc/cc_kinds.h"

namespace kvx {

void ccSetByteOrder(const Conversion *handle) {
  uint32_t w = handle ? ccKindWord(handle) : 0;
  g_cc.byteOrder.sourceSwap = (w & mapfile::kSrcBig) != 0;
  g_cc.byteOrder.targetSwap = (w & mapfile::kDstBig) != 0;
}

namespace {
constexpr uint32_t kReplacement = 0xFFFD;
constexpr uint32_t kDecodeOffsets[6] = {0, 0x3080, 0xE2080, 0x3C82080, 0xFA082080, 0x82082080};

inline bool isHigh(uint32_t v) { return v >= 0xD800 && v <= 0xDBFF; }
inline bool isLow(uint32_t v) { return v >= 0xDC00 && v <= 0xDFFF; }
inline bool isSurrogate(uint32_t v) { return v >= 0xD800 && v <= 0xDFFF; }
inline uint32_t combine(uint32_t hi, uint32_t lo) { return 0x10000 + (hi - 0xD800) * 0x400 + (lo - 0xDC00); }

uint32_t load32(const uint8_t *p, bool swap) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return swap ? __builtin_bswap32(v) : v;
}
void store32(uint8_t *p, uint32_t v) { std::memcpy(p, &v, 4); }

// Writes one value as one or two 16-bit units: 0 or 4 (nothing written).
int16_t put16(uint32_t v, uint8_t **dst, uint8_t *end) {
  if (v <= 0xFFFF || v > 0x10FFFF) {
    if (end - *dst < 2) return kCcTooSmall;
    ccStore16(*dst, static_cast<uint16_t>(v > 0xFFFF ? kReplacement : v));
    *dst += 2;
    return kCcOk;
  }
  if (end - *dst < 4) return kCcTooSmall;
  ccStore16(*dst, static_cast<uint16_t>(0xD800 + (v - 0x10000) / 0x400));
  ccStore16(*dst + 2, static_cast<uint16_t>(0xDC00 + (v - 0x10000) % 0x400));
  *dst += 4;
  return kCcOk;
}

// The loop shared by the UTF-16 and UTF-32 to UTF-8 converters.
int16_t unitsToUtf8(const uint8_t **src, const uint8_t *srcEnd, uint8_t **dst, uint8_t *dstEnd, int unit) {
  const uint8_t *s0 = *src;
  uint8_t *d0 = *dst;
  bool swap = g_cc.byteOrder.sourceSwap;
  auto load = [&](const uint8_t *p) { return unit == 2 ? uint32_t{ccLoad16(p, swap)} : load32(p, swap); };
  while (srcEnd - *src >= unit) {
    uint32_t v = load(*src);
    *src += unit;
    if (isHigh(v) && srcEnd - *src >= unit) {
      uint32_t lo = load(*src);
      if (isLow(lo)) {
        v = combine(v, lo);
        *src += unit;
      }
    }
    if (unit == 4 && v >= 0x4000000) v = kReplacement;
    int16_t r = ccUtf8PutValue(v, dst, dstEnd);
    if (r == kCcSurrogate) {
      *src = s0;
      *dst = d0;
    }
    if (r != kCcOk) return r;
  }
  return kCcOk;
}
}  // namespace

uint16_t ccLoad16(const uint8_t *p, bool swap) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return swap ? static_cast<uint16_t>((v >> 8) | (v << 8)) : v;
}
void ccStore16(uint8_t *p, uint16_t u) { std::memcpy(p, &u, 2); }

void ccSwapUnits(uint8_t *begin, uint8_t *end, int unitSize) {
  for (uint8_t *p = begin; end - p >= unitSize; p += unitSize)
    for (int i = 0; i < unitSize / 2; ++i) {
      uint8_t t = p[i];
      p[i] = p[unitSize - 1 - i];
      p[unitSize - 1 - i] = t;
    }
}

int ccUtf8TrailCount(uint8_t b) {
  if (b < 0xC0) return 0;
  if (b < 0xE0) return 1;
  if (b < 0xF0) return 2;
  if (b < 0xF8) return 3;
  if (b < 0xFC) return 4;
  return 5;
}

int16_t ccUtf8Decode(const uint8_t **p, const uint8_t *end, uint32_t *value) {
  int t = ccUtf8TrailCount(**p);
  if (end - *p <= t) return kCcInvalid;
  uint32_t v = 0;
  for (int i = 0; i <= t; ++i) v = v * 64 + (*p)[i];
  *value = v - kDecodeOffsets[t];
  *p += t + 1;
  return kCcOk;
}

int16_t ccUtf8PutValue(uint32_t v, uint8_t **dst, uint8_t *end) {
  if (isSurrogate(v)) {
    if (end - *dst < 1) return kCcTooSmall;
    **dst = '?';
    return kCcSurrogate;
  }
  int n = v < 0x80 ? 1 : v < 0x800 ? 2 : v < 0x10000 ? 3 : v < 0x200000 ? 4 : v < 0x4000000 ? 5 : 0;
  if (n == 0) {   // beyond what five bytes hold
    v = kReplacement;
    n = 3;
  }
  if (end - *dst < n) return kCcTooSmall;
  static const uint8_t marker[6] = {0, 0x00, 0xC0, 0xE0, 0xF0, 0xF8};
  uint8_t *d = *dst;
  for (int i = n - 1; i > 0; --i) {
    d[i] = static_cast<uint8_t>(0x80 | (v & 0x3F));
    v >>= 6;
  }
  d[0] = static_cast<uint8_t>(marker[n] | v);
  *dst += n;
  return kCcOk;
}

int16_t ccUtf16ToUtf8(const uint8_t **src, const uint8_t *srcEnd, uint8_t **dst, uint8_t *dstEnd) {
  // Native units with three bytes of room for each: no character can fail to
  // fit (none takes more than three bytes per unit), so the loop checks no
  // room and copies ASCII runs whole. An unpaired surrogate, or a
  // destination that may run out, goes the general way.
  if (g_cc.byteOrder.sourceSwap || (dstEnd - *dst) / 3 < (srcEnd - *src) / 2)
    return unitsToUtf8(src, srcEnd, dst, dstEnd, 2);
  const uint8_t *s = *src;
  uint8_t *d = *dst;
  while (srcEnd - s >= 2) {
    uint32_t v = ccLoad16(s, false);
    if (v < 0x80) {
      size_t run = ccAsciiRun16(s, static_cast<size_t>(srcEnd - s) / 2);
      ccNarrowAscii(d, s, run);
      s += 2 * run;
      d += run;
    } else if (v < 0x800) {
      d[0] = static_cast<uint8_t>(0xC0 | v >> 6);
      d[1] = static_cast<uint8_t>(0x80 | (v & 0x3F));
      d += 2;
      s += 2;
    } else if (!isSurrogate(v)) {
      d[0] = static_cast<uint8_t>(0xE0 | v >> 12);
      d[1] = static_cast<uint8_t>(0x80 | (v >> 6 & 0x3F));
      d[2] = static_cast<uint8_t>(0x80 | (v & 0x3F));
      d += 3;
      s += 2;
    } else if (isHigh(v) && srcEnd - s >= 4 && isLow(ccLoad16(s + 2, false))) {
      v = combine(v, ccLoad16(s + 2, false));
      d[0] = static_cast<uint8_t>(0xF0 | v >> 18);
      d[1] = static_cast<uint8_t>(0x80 | (v >> 12 & 0x3F));
      d[2] = static_cast<uint8_t>(0x80 | (v >> 6 & 0x3F));
      d[3] = static_cast<uint8_t>(0x80 | (v & 0x3F));
      d += 4;
      s += 4;
    } else {   // unpaired: "?" where it stands, both positions back at the start
      *d = '?';
      return kCcSurrogate;
    }
  }
  *src = s;
  *dst = d;
  return kCcOk;
}

int16_t ccUtf32ToUtf8(const uint8_t **src, const uint8_t *srcEnd, uint8_t **dst, uint8_t *dstEnd) {
  return unitsToUtf8(src, srcEnd, dst, dstEnd, 4);
}

int16_t ccUtf8ToUtf16(const uint8_t **src, const uint8_t *srcEnd, uint8_t **dst, uint8_t *dstEnd) {
  uint8_t *d0 = *dst;
  int16_t r = kCcOk;
  // No sequence gives more units than it has bytes, so with a unit of room per
  // source byte the target cannot fill up: that loop checks no room and
  // widens ASCII runs whole.
  if ((dstEnd - *dst) / 2 >= srcEnd - *src) {
    const uint8_t *s = *src;
    uint8_t *d = *dst;
    while (s < srcEnd) {
      uint32_t c = s[0], v;
      if (c < 0x80) {
        size_t run = ccAsciiRun(s, static_cast<size_t>(srcEnd - s));
        ccWidenAscii(d, s, run);
        s += run;
        d += 2 * run;
        continue;
      }
      if (c >= 0xC0 && c < 0xE0 && srcEnd - s > 1) {
        v = (c << 6) + s[1] - kDecodeOffsets[1];
        s += 2;
      } else if (c >= 0xE0 && c < 0xF0 && srcEnd - s > 2) {
        v = (c << 12) + (uint32_t{s[1]} << 6) + s[2] - kDecodeOffsets[2];
        s += 3;
      } else {
        const uint8_t *q = s;   // s keeps its register
        if ((r = ccUtf8Decode(&q, srcEnd, &v)) != kCcOk) break;
        s = q;
      }
      put16(v, &d, dstEnd);
    }
    *src = s;
    *dst = d;
  } else {
    while (*src < srcEnd) {
      uint32_t v;
      if ((r = ccUtf8Decode(src, srcEnd, &v)) != kCcOk) break;
      if (dstEnd - *dst < 2) {
        r = kCcTooSmall;
        break;
      }
      if ((r = put16(v, dst, dstEnd)) != kCcOk) break;
    }
  }
  if (g_cc.byteOrder.targetSwap) ccSwapUnits(d0, *dst, 2);
  return r;
}

int16_t ccUtf8ToUtf32(const uint8_t **src, const uint8_t *srcEnd, uint8_t **dst, uint8_t *dstEnd) {
  uint8_t *d0 = *dst;
  int16_t r = kCcOk;
  while (*src < srcEnd) {
    uint32_t v;
    if ((r = ccUtf8Decode(src, srcEnd, &v)) != kCcOk) break;
    if (dstEnd - *dst < 4) {
      r = kCcTooSmall;
      break;
    }
    store32(*dst, v > 0x10FFFF ? kReplacement : v);
    *dst += 4;
  }
  if (g_cc.byteOrder.targetSwap) ccSwapUnits(d0, *dst, 4);
  return r;
}

int16_t ccUtf16ToUtf32(const uint8_t **src, const uint8_t *srcEnd, uint8_t **dst, uint8_t *dstEnd) {
  uint8_t *d0 = *dst;
  bool swap = g_cc.byteOrder.sourceSwap;
  int16_t r = kCcOk;
  while (srcEnd - *src >= 2) {
    uint32_t v = ccLoad16(*src, swap);
    *src += 2;
    if (isHigh(v) && srcEnd - *src >= 2) {
      uint32_t lo = ccLoad16(*src, swap);
      if (isLow(lo)) {
        v = combine(v, lo);
        *src += 2;
      }
    }
    if (dstEnd - *dst < 4) {
      r = kCcTooSmall;
      break;
    }
    store32(*dst, v);
    *dst += 4;
  }
  if (g_cc.byteOrder.targetSwap) ccSwapUnits(d0, *dst, 4);
  return r;
}

int16_t ccUtf32ToUtf16(const uint8_t **src, const uint8_t *srcEnd, uint8_t **dst, uint8_t *dstEnd) {
  uint8_t *d0 = *dst;
  bool swap = g_cc.byteOrder.sourceSwap;
  int16_t r = kCcOk;
  while (srcEnd - *src >= 4) {
    if (dstEnd - *dst < 2) {
      r = kCcTooSmall;
      break;
    }
    uint32_t v = load32(*src, swap);
    *src += 4;
    if ((r = put16(v, dst, dstEnd)) != kCcOk) break;
  }
  if (g_cc.byteOrder.targetSwap) ccSwapUnits(d0, *dst, 2);
  return r;
}

}  // namespace kvx
