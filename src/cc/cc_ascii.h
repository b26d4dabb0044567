// ASCII runs for the converters' fast paths: how many bytes (or 16-bit
// units) below 0x80 start a span, found 16 or 8 at a time, and the widening
// and narrowing copies of such a run. They read only within the span given
// and write exactly the run's output, nothing after it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kvx {

// Bytes below 0x80 at the start of p[0..n).
inline size_t ccAsciiRun(const uint8_t *p, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; n - i >= 16; i += 16) {
    int mask = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i)));
    if (mask) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  for (; n - i >= 8; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    w &= 0x8080808080808080ull;
    if (w) {
      for (; p[i] < 0x80; ++i) {
      }
      return i;
    }
  }
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

// Native 16-bit units below 0x80 at the start of p[0..n units).
inline size_t ccAsciiRun16(const uint8_t *p, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  for (; n - i >= 8; i += 8) {
    __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 2 * i)), high);
    int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(v, _mm_setzero_si128())) ^ 0xFFFF;
    if (mask) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask))) / 2;
  }
#endif
  for (; i < n; ++i) {
    uint16_t u;
    std::memcpy(&u, p + 2 * i, 2);
    if (u >= 0x80) break;
  }
  return i;
}

// Widens n ASCII bytes to native 16-bit units.
inline void ccWidenAscii(uint8_t *dst, const uint8_t *src, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; n - i >= 16; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 2 * i), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 2 * i + 16), _mm_unpackhi_epi8(v, _mm_setzero_si128()));
  }
#endif
  for (; i < n; ++i) {
    uint16_t u = src[i];
    std::memcpy(dst + 2 * i, &u, 2);
  }
}

// Narrows n native 16-bit units below 0x80 to bytes.
inline void ccNarrowAscii(uint8_t *dst, const uint8_t *src, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; n - i >= 16; i += 16) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 2 * i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 2 * i + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), _mm_packus_epi16(a, b));
  }
#endif
  for (; i < n; ++i) {
    uint16_t u;
    std::memcpy(&u, src + 2 * i, 2);
    dst[i] = static_cast<uint8_t>(u);
  }
}

}  // namespace kvx
