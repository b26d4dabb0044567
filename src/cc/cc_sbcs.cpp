// Single-byte code page <-> UTF-8 through the tables built from the map, and
// Shift-JIS <-> EUC by arithmetic. Each writes only within dstSize bytes; the
// single-byte to UTF-8 direction leaves a blank-padded, NUL-ended text when
// the destination runs out.
#include <algorithm>
#include <cstring>

#include "cc/cc_ascii.h"
#include "cc/cc_tables.h"
#include "cc/cc_unicode.h"

namespace kvx {

int16_t ccSingleByteToUtf8(uint8_t *dst, uint32_t dstSize, const uint8_t *src, uint32_t srcLen,
                           const SbcsToUtf8Data *table, uint32_t *outLen) {
  *outLen = 0;
  if (dstSize == 0) return kCcTooSmall;  // no last byte to end with a NUL
  uint8_t last = src[srcLen - 1];
  uint32_t i = 0, pos = 0;
  // While five bytes of room remain before a character, none of the overflow
  // rules below can apply (a sequence takes at most four), so the checks wait
  // for the last few bytes. An ASCII byte takes one byte of room.
  while (i < srcLen && dstSize - pos >= 5) {
    if (table->asciiSame && src[i] < 0x80) {
      size_t run = ccAsciiRun(src + i, std::min(srcLen - i, dstSize - pos));
      std::memcpy(dst + pos, src + i, run);
      i += static_cast<uint32_t>(run);
      pos += static_cast<uint32_t>(run);
      if (i >= srcLen || dstSize - pos < 5) break;
    }
    uint8_t b = src[i++];
    const uint8_t *slot = table->slots[b];
    switch (table->lengths[b]) {
      case 1: dst[pos++] = slot[0]; break;
      case 2: std::memcpy(dst + pos, slot, 2), pos += 2; break;
      case 3: std::memcpy(dst + pos, slot, 3), pos += 3; break;
      default: std::memcpy(dst + pos, slot, 4), pos += 4; break;
    }
  }
  int64_t room = int64_t{dstSize} - pos;
  bool overflow = false;
  for (; i < srcLen && !overflow; ++i) {
    if (room <= 0) {
      overflow = true;
      break;
    }
    --room;
    const uint8_t *slot = table->slots[src[i]];
    int t = table->lengths[src[i]] - 1;
    if (t == 0) {
      dst[pos++] = slot[0];
      continue;
    }
    room -= t;
    if (room < 0 || (room == 0 && last == 0 && i + 1 < srcLen)) {
      overflow = true;
      break;
    }
    for (int k = 0; k <= t; ++k) dst[pos++] = slot[k];
  }
  if (!overflow) {
    if (last != 0 || (pos > 0 && dst[pos - 1] == 0)) {
      *outLen = pos;
      return kCcOk;
    }
  }
  dst[dstSize - 1] = 0;
  for (uint32_t k = pos; k + 1 < dstSize; ++k) dst[k] = ' ';
  *outLen = dstSize;
  return kCcTooSmall;
}

int16_t ccUtf8ToSingleByte(uint8_t *dst, uint32_t dstSize, const uint8_t *src, uint32_t srcLen,
                           const Utf8ToSbcsData *inverse, uint32_t *outLen) {
  const uint8_t *const *pointers = inverse->tables;
  uint32_t out = 0, i = 0;
  int16_t result = kCcOk;
  uint8_t lead = 0;  // the first byte of a three-byte sequence just skipped
  // No sequence writes more bytes than it has, so with a byte of room per
  // source byte the destination cannot run out and the loop skips the checks.
  bool roomy = dstSize >= srcLen;
  bool fast = roomy && inverse->asciiSame;
  while (i < srcLen) {
    if (fast && src[i] < 0x80) {
      size_t run = ccAsciiRun(src + i, srcLen - i);
      {
        std::memcpy(dst + out, src + i, run);
        i += static_cast<uint32_t>(run);
        out += static_cast<uint32_t>(run);
        lead = 0;
        if (i >= srcLen) break;
      }
    }
    uint8_t c = src[i++];
    if (!roomy && out >= dstSize) {
      *outLen = out;
      return kCcTooSmall;
    }
    uint8_t first = lead;
    lead = 0;
    if (c >= 0xE0 && c <= 0xEF) {  // three-byte tables are keyed by the second byte
      lead = c;
      continue;
    }
    if (c >= 0xF0 && c <= 0xF4) {
      dst[out++] = '?';
      if (srcLen - i < 3) {
        *outLen = out;
        return kCcInvalid;
      }
      i += 3;
      continue;
    }
    if (c >= 0xF5) {
      *outLen = out;
      return kCcInvalid;
    }
    uint8_t b;
    if (c < 0x80) {
      b = pointers[0][c];
      if (c != 0 && b == 0) {
        b = '?';
        result = kCcReplaced;
      }
    } else {
      if (i >= srcLen) {
        *outLen = out;
        return kCcInvalid;
      }
      uint8_t d = src[i++];
      b = pointers[c][d & 0x3F];
      // The key of a three-byte sequence leaves out its first byte, so the
      // byte found stands only when its own sequence is the one read.
      if (c < 0xC0 && b != 0) {
        const uint8_t *seq = (*inverse->forward)[b];
        if (first == 0 || seq[0] != first || seq[1] != c || seq[2] != d) b = 0;
      }
      if (b == 0) {
        b = '?';
        result = kCcReplaced;
      }
    }
    dst[out++] = b;
  }
  *outLen = out;
  return result;
}

void ccJisToSjis(uint8_t j1, uint8_t j2, uint8_t *s1, uint8_t *s2) {
  *s1 = static_cast<uint8_t>((j1 + 1) / 2 + (j1 < 0x5F ? 0x70 : 0xB0));
  if (j1 % 2 == 0) *s2 = static_cast<uint8_t>(j2 + 0x7E);
  else *s2 = static_cast<uint8_t>(j2 + (j2 > 0x5F ? 0x20 : 0x1F));
}

void ccSjisToJis(uint8_t s1, uint8_t s2, uint8_t *j1, uint8_t *j2) {
  int r = (s1 - (s1 < 0xA0 ? 0x70 : 0xB0)) * 2;
  if (s2 < 0x9F) --r;
  *j1 = static_cast<uint8_t>(r);
  if (s2 >= 0x9F) *j2 = static_cast<uint8_t>(s2 - 0x7E);
  else *j2 = static_cast<uint8_t>(s2 - (s2 > 0x7F ? 0x20 : 0x1F));
}

namespace {
inline bool sjisLead(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF); }

// Appends n bytes when they fit; false (nothing written) when they do not.
bool put(uint8_t *dst, uint32_t dstSize, uint32_t *out, int n, uint8_t a, uint8_t b) {
  if (dstSize - *out < static_cast<uint32_t>(n)) return false;
  dst[(*out)++] = a;
  if (n == 2) dst[(*out)++] = b;
  return true;
}
}  // namespace

int16_t ccSjisToEuc(uint8_t *dst, uint32_t dstSize, const uint8_t *src, uint32_t srcLen, uint32_t *outLen) {
  int16_t result = kCcOk;
  *outLen = 0;
  for (uint32_t i = 0; i < srcLen;) {
    uint8_t c = src[i++];
    bool ok;
    if (!sjisLead(c)) {
      ok = (c >= 0xA1 && c <= 0xDF) ? put(dst, dstSize, outLen, 2, 0x8E, c) : put(dst, dstSize, outLen, 1, c, 0);
    } else {
      if (i >= srcLen) return kCcInvalid;
      uint8_t t = src[i];
      if (t >= 0x40 && t <= 0xFC && t != 0x7F) {
        ++i;
        uint8_t j1, j2;
        ccSjisToJis(c, t, &j1, &j2);
        ok = put(dst, dstSize, outLen, 2, static_cast<uint8_t>(j1 + 0x80), static_cast<uint8_t>(j2 + 0x80));
      } else {  // a lead before a byte that trails nothing: the lead alone, and the byte read afresh
        ok = put(dst, dstSize, outLen, 1, '?', 0), result = kCcReplaced;
      }
    }
    if (!ok) return kCcTooSmall;
  }
  return result;
}

int16_t ccEucToSjis(uint8_t *dst, uint32_t dstSize, const uint8_t *src, uint32_t srcLen, uint32_t *outLen) {
  // What EUC-JP has and Shift-JIS has not (a three-byte character, a lead
  // before a byte that trails nothing, a C1 control) becomes A0, a byte Shift-JIS leaves undefined and no lead: one
  // replacement further on, never taking the byte after it, and never more
  // bytes than it stands for. A byte that trails nothing is read afresh.
  constexpr uint8_t kGap = 0xA0;
  auto euc = [](uint8_t b) { return b >= 0xA1 && b <= 0xFE; };
  int16_t result = kCcOk;
  *outLen = 0;
  for (uint32_t i = 0; i < srcLen;) {
    uint8_t c = src[i++];
    bool ok;
    if (euc(c)) {
      if (i >= srcLen) return kCcInvalid;
      uint8_t t = src[i];
      if (euc(t)) {
        ++i;
        uint8_t s1, s2;
        ccJisToSjis(static_cast<uint8_t>(c - 0x80), static_cast<uint8_t>(t - 0x80), &s1, &s2);
        ok = put(dst, dstSize, outLen, 2, s1, s2);
      } else {
        ok = put(dst, dstSize, outLen, 1, kGap, 0), result = kCcReplaced;
      }
    } else if (c == 0x8E) {
      if (i >= srcLen) return kCcInvalid;
      uint8_t t = src[i];
      if (t >= 0xA1 && t <= 0xDF) ++i, ok = put(dst, dstSize, outLen, 1, t, 0);
      else ok = put(dst, dstSize, outLen, 1, kGap, 0), result = kCcReplaced;
    } else if (c == 0x8F) {
      if (i + 1 >= srcLen && i < srcLen && euc(src[i])) return kCcInvalid;
      if (i + 1 < srcLen && euc(src[i]) && euc(src[i + 1])) i += 2;
      ok = put(dst, dstSize, outLen, 1, kGap, 0), result = kCcReplaced;
    } else if (c >= 0x80 && c <= 0x9F) {  // a C1 control
      ok = put(dst, dstSize, outLen, 1, kGap, 0), result = kCcReplaced;
    } else {
      ok = put(dst, dstSize, outLen, 1, c, 0);
    }
    if (!ok) return kCcTooSmall;
  }
  return result;
}

}  // namespace kvx
