// What the conversion fuzz targets share: one conversion of a source through
// a handle into destinations sized exactly as ccMaxConvertedSize says and one
// byte short, each a heap block of its own size so that any write past it is
// caught; and the checks that the results hang together.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>

#include "cc/cc.h"
#include "cc/cc_kinds.h"

namespace kvx::fuzz {

// Bytes per unit that dstSize counts in for a handle (a two-step conversion
// counts as its second step).
inline uint32_t dstUnit(const Conversion *h) {
  if (!h) return 1;
  uint16_t k = ccConversionKind(h);
  if (k == 7) return dstUnit(reinterpret_cast<Conversion *const *>(h)[1]);
  return k == 22 || k == 24 || k == 29 ? 2 : k == 26 ? 4 : 1;
}

struct Outcome {
  int16_t result;
  uint32_t outLen;
  std::unique_ptr<uint8_t[]> dst;
};

inline Outcome convertInto(Conversion *h, const uint8_t *src, uint32_t srcLen, uint32_t bytes) {
  Outcome o{0, 0, std::unique_ptr<uint8_t[]>(new uint8_t[bytes])};
  std::memset(o.dst.get(), 0xA5, bytes);
  uint32_t unit = dstUnit(h);
  o.result = ccConvert(o.dst.get(), bytes / unit, src, srcLen, h, &o.outLen);
  if (o.outLen > bytes) __builtin_trap();   // reported more than the destination holds
  return o;
}

// Converts src (copied into a block of exactly its size) with h three ways:
// ample room, the worst-case size and one byte less. A conversion that does
// not run out of room must come out the same whatever the room.
inline void convertAllWays(Conversion *h, const uint8_t *data, size_t size) {
  uint32_t srcLen = static_cast<uint32_t>(size);
  std::unique_ptr<uint8_t[]> src(new uint8_t[size ? size : 1]);
  if (size) std::memcpy(src.get(), data, size);
  uint32_t worst = ccMaxConvertedSize(srcLen, h, 1u << 24) * dstUnit(h);
  Outcome ample = convertInto(h, src.get(), srcLen, 4 * srcLen + 64);
  Outcome exact = convertInto(h, src.get(), srcLen, worst);
  if (worst > 0) convertInto(h, src.get(), srcLen, worst - 1);
  bool sized = ample.result != kCcTooSmall && exact.result != kCcTooSmall;
  if (sized && (ample.result != exact.result || ample.outLen != exact.outLen ||
                std::memcmp(ample.dst.get(), exact.dst.get(), ample.outLen) != 0))
    __builtin_trap();   // the room changed the output
}

}  // namespace kvx::fuzz
