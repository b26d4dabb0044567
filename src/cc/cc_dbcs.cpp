// The range table lookups (code <-> linear index <-> Unicode) and the four
// double-byte converters built on them. Every array access is checked against
// the array's count from the map, so a bad table gives "none", never a read
// outside the array. The tables the converters index at speed are worked out
// from those same lookups once per code page, so they can only agree.
#include <algorithm>
#include <cstring>

#include "cc/cc_ascii.h"
#include "cc/cc_state.h"
#include "cc/cc_tables.h"
#include "mem/pool.h"
#include "cc/cc_unicode.h"

namespace kvx {

namespace rt = mapfile::rt;

void ccRangeFromFile(RangeTable *t, const uint8_t *file) {
  t->indexToUnicode = t->pages = t->data = nullptr;
  std::memcpy(t->rest, file + 12, sizeof t->rest);
}
uint8_t ccRangeU8(const RangeTable *t, uint32_t off) { return t->rest[off - 12]; }
uint16_t ccRangeU16(const RangeTable *t, uint32_t off) {
  return static_cast<uint16_t>(t->rest[off - 12] | (t->rest[off - 11] << 8));
}
uint32_t ccRangeU32(const RangeTable *t, uint32_t off) {
  const uint8_t *p = t->rest + (off - 12);
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

namespace {
struct Fields {   // the lookup fields of a table, decoded once per call
  uint8_t leadLow, lead1High, lead2Low, lead2High, leadAdjust;
  uint8_t trailLow, trail1High, trail2Low, trail2High, trail3Low, trail3High, trail2Adjust, trail3Adjust;
  uint8_t perLead;
  uint16_t code0, base, firstLast, hole;
};
Fields fieldsOf(const RangeTable *t) {
  Fields f;
  f.leadLow = ccRangeU8(t, rt::kLeadLow);
  f.lead1High = ccRangeU8(t, rt::kLead1High);
  f.lead2Low = ccRangeU8(t, rt::kLead2Low);
  f.lead2High = ccRangeU8(t, rt::kLead2High);
  f.leadAdjust = ccRangeU8(t, rt::kLeadAdjust);
  f.trailLow = ccRangeU8(t, rt::kTrailLow);
  f.trail1High = ccRangeU8(t, rt::kTrail1High);
  f.trail2Low = ccRangeU8(t, rt::kTrail2Low);
  f.trail2High = ccRangeU8(t, rt::kTrail2High);
  f.trail3Low = ccRangeU8(t, rt::kTrail3Low);
  f.trail3High = ccRangeU8(t, rt::kTrail3High);
  f.trail2Adjust = ccRangeU8(t, rt::kTrail2Adjust);
  f.trail3Adjust = ccRangeU8(t, rt::kTrail3Adjust);
  f.perLead = ccRangeU8(t, rt::kTrailsPerLead);
  f.code0 = ccRangeU16(t, rt::kCodeOfIndex0);
  f.base = ccRangeU16(t, rt::kIndexBase);
  f.firstLast = ccRangeU16(t, rt::kFirstBlockLast);
  f.hole = ccRangeU16(t, rt::kHoleSize);
  return f;
}
inline uint8_t b8(int v) { return static_cast<uint8_t>(v); }
inline uint16_t shr16(uint16_t v, unsigned s) { return s >= 16 ? 0 : static_cast<uint16_t>(v >> s); }

// Supplementary ranges: up to five (highest, lowest, offset) triples in 64
// bytes; a highest of 0 ends the list.
constexpr int kSuppMax = rt::kSuppLen / 12;
struct Supp {
  uint32_t highest, lowest, offset;
};
int suppRanges(const RangeTable *t, Supp *out) {
  int n = 0;
  for (; n < kSuppMax; ++n) {
    uint32_t base = rt::kSupp + 12 * static_cast<uint32_t>(n);
    out[n] = {ccRangeU32(t, base), ccRangeU32(t, base + 4), ccRangeU32(t, base + 8)};
    if (out[n].highest == 0) break;
  }
  return n;
}
}  // namespace

uint16_t ccCodeToIndex(const RangeTable *t, uint16_t code) {
  Fields f = fieldsOf(t);
  if (code == f.code0) return 0;
  uint8_t lead = b8(code >> 8), trail = b8(code);
  bool lead2 = f.lead2High >= f.lead2Low;
  if (lead < f.leadLow || (lead > f.lead1High && lead < f.lead2Low) || (lead > f.lead2High && lead2)) return kCcNone;
  uint8_t l = lead > f.lead1High ? b8(lead - f.leadAdjust) : lead;
  bool trail2 = f.trail2High >= f.trail2Low, trail3 = f.trail3High >= f.trail3Low;
  if (trail < f.trailLow || (trail > f.trail1High && trail < f.trail2Low) ||
      (trail > f.trail2High && trail2 && trail < f.trail3Low) || (trail > f.trail3High && trail3))
    return kCcNone;
  uint8_t tt = (trail > f.trail2High && trail2) ? b8(trail - f.trail3Adjust)
               : trail > f.trail1High           ? b8(trail - f.trail2Adjust)
                                                : trail;
  uint16_t index = static_cast<uint16_t>(f.perLead * b8(l - f.leadLow) + b8(tt - f.trailLow) - f.base + 1);
  if (index == 0) return kCcNone;
  if (index <= f.firstLast) return index;
  if (index <= f.hole) return kCcNone;
  uint16_t shifted = static_cast<uint16_t>(index - f.hole);
  return shifted > f.firstLast ? shifted : kCcNone;
}

uint16_t ccIndexToCode(const RangeTable *t, uint16_t index) {
  Fields f = fieldsOf(t);
  if (index == 0) return f.code0;
  if (f.perLead == 0) return kCcNone;   // no trail bytes: no code has an index
  uint32_t p = index > f.firstLast ? uint32_t{index} + f.hole : index;
  uint16_t q = static_cast<uint16_t>(p + f.base - 1);
  uint32_t k = q / f.perLead;
  uint8_t tb = b8(f.trailLow + q - k * f.perLead);
  bool trail2 = f.trail2High >= f.trail2Low;
  uint8_t trail = (tb > f.trail2High && trail2) ? b8(tb + f.trail3Adjust)
                  : tb > f.trail1High          ? b8(tb + f.trail2Adjust)
                                               : tb;
  uint8_t lead = b8(f.leadLow + k);
  if (lead > f.lead1High) lead = b8(lead + f.leadAdjust);
  return static_cast<uint16_t>(lead << 8 | trail);
}

uint32_t ccIndexToUnicode(const RangeTable *t, uint16_t index) {
  if (!t->indexToUnicode || index >= ccRangeU16(t, rt::kIndexToUnicodeCount)) return kCcNone;
  uint32_t v = t->indexToUnicode[index];
  if (ccRangeU8(t, rt::kSuppSwitch) == 0) return v;
  Supp s[kSuppMax];
  int n = suppRanges(t, s);
  for (int i = 0; i < n; ++i)
    if (v + s[i].offset <= s[i].highest) return v + s[i].offset;
  return v;
}

uint16_t ccUnicodeToIndex(const RangeTable *t, uint32_t u) {
  Supp s[kSuppMax];
  int n = suppRanges(t, s);
  if (n > 0) {
    int i = 0;
    while (i < n && !(s[i].lowest <= u && u <= s[i].highest)) ++i;
    if (i == n) return kCcNone;
    u -= s[i].offset;
  }
  uint16_t low = ccRangeU16(t, rt::kUnicodeLow), high = ccRangeU16(t, rt::kUnicodeHigh);
  if (u < low || u > high) return kCcNone;
  // The page of o is entry (o >> page shift); it gives where the page's chain
  // starts in the data array, and o's low bits the position within the page.
  uint32_t o = u - low;
  uint16_t pages = ccRangeU16(t, rt::kPagesCount), count = ccRangeU16(t, rt::kDataCount);
  unsigned pageShift = ccRangeU8(t, rt::kPageShift), valueShift = ccRangeU8(t, rt::kValueShift);
  uint32_t pageNo = pageShift >= 32 ? 0 : o >> pageShift;
  if (!t->pages || !t->data || pageNo >= pages) return kCcNone;
  uint32_t w = t->pages[pageNo];
  int16_t r = static_cast<int16_t>(o & ccRangeU16(t, rt::kPositionMask));
  uint16_t stepMask = ccRangeU16(t, rt::kStepMask);
  if (r < 0) return kCcNone;
  while (r > 0) {
    if (w >= count) return kCcNone;
    uint16_t step = t->data[w] & stepMask;
    if (step == 0) {
      if (w + 1 >= count) return kCcNone;
      step = t->data[w + 1];
      w += 2;
    } else {
      w += 1;
    }
    r = static_cast<int16_t>(r - step);
  }
  if (r != 0 || w >= count) return kCcNone;
  return shr16(t->data[w], valueShift);
}

uint16_t ccUnicodeToIndexDirect(const RangeTable *t, uint32_t u) {
  uint16_t low = ccRangeU16(t, rt::kUnicodeLow), high = ccRangeU16(t, rt::kUnicodeHigh);
  if (!t->data || u < low || u > high || u - low >= ccRangeU16(t, rt::kDataCount)) return kCcNone;
  return t->data[u - low];
}

namespace {
const DoubleByteData *blockOf(const Conversion *h) { return reinterpret_cast<const DoubleByteData *>(h); }

uint32_t codeToUnicode(const DoubleByteData *d, uint16_t code) {
  static const int order[3] = {2, 0, 1};
  for (int i : order) {
    const RangeTable *t = &d->tables[i];
    if (i == 2 && !t->indexToUnicode) continue;
    uint16_t index = ccCodeToIndex(t, code);
    if (index == kCcNone) continue;
    uint32_t v = ccIndexToUnicode(t, index);
    if (v != kCcNone) return v;
  }
  if (code < 128) return code;
  if (code == 0x80 && (d->attrs->flags & mapfile::kAttrEuro)) return 0x20AC;
  return 0xFFFD;
}

// The code for a Unicode value; substituted sets *replaced.
uint16_t unicodeToCode(const DoubleByteData *d, uint32_t u, bool *replaced) {
  const RangeTable *t2 = &d->tables[2];
  if (t2->indexToUnicode && u <= 0xFFFF) {
    uint16_t index = ccUnicodeToIndexDirect(t2, u);
    if (index != kCcNone) {
      uint16_t code = ccIndexToCode(t2, index);
      if (code != kCcNone) return code;
    }
  }
  for (int i = 0; i < 2; ++i) {
    uint16_t index = ccUnicodeToIndex(&d->tables[i], u);
    if (index == kCcNone) continue;
    uint16_t code = ccIndexToCode(&d->tables[i], index);
    if (code != kCcNone) return code;
  }
  if (u < 128) return static_cast<uint16_t>(u);
  if (u == 0x20AC && (d->attrs->flags & mapfile::kAttrEuro)) return 0x80;
  *replaced = true;
  return ccRangeU16(&d->tables[0], mapfile::rt::kSubstitution);
}

// Reads one character of the double-byte side at src[*i].
uint16_t readChar(const CodePageRecord *r, const uint8_t *src, uint32_t srcLen, uint32_t *i) {
  uint8_t b = src[(*i)++];
  uint16_t code = b;
  if (!(r->flags & mapfile::kAttrMultiByte)) return code;
  int n = r->lengths[b] & 7;
  // Only a byte that may trail is taken with its lead: an undefined pair is
  // one character, but a lead before a newline leaves the newline alone.
  for (int k = 0; k < n && *i < srcLen && src[*i] != 0 && (!r->trailsNamed || (src[*i] < r->count && r->trails[src[*i]]));
       ++k)
    code = static_cast<uint16_t>(code * 256 + src[(*i)++]);
  return code;
}

// Writes a code as one or two bytes: false when dstSize is reached.
bool putCode(uint8_t *dst, uint32_t dstSize, uint32_t *out, uint16_t code) {
  if (code > 0xFF) {
    if (*out >= dstSize) return false;
    dst[(*out)++] = static_cast<uint8_t>(code >> 8);
  }
  if (*out >= dstSize) return false;
  dst[(*out)++] = static_cast<uint8_t>(code);
  return true;
}
// The code for a value through the fast tables where they give one.
inline uint16_t lookupCode(const DoubleByteData *d, uint32_t u, bool *replaced) {
  if (d->fast && u <= 0xFFFF && d->fast->codes[u] != kCcNone) return d->fast->codes[u];
  return unicodeToCode(d, u, replaced);
}

// A value's UTF-8 form for the fast tables: the bytes from bit 0 up, the
// length in bits 24-25, bit 31 for U+FFFD; 0 where the general way must
// write it (surrogates, values beyond the BMP).
uint32_t preEncode(uint32_t v) {
  if (v < 0x80) return 1u << 24 | v;
  if (v < 0x800) return 2u << 24 | (0x80 | (v & 0x3F)) << 8 | (0xC0 | v >> 6);
  if (v >= 0x10000 || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  uint32_t e = 3u << 24 | (0x80 | (v & 0x3F)) << 16 | (0x80 | (v >> 6 & 0x3F)) << 8 | (0xE0 | v >> 12);
  return v == 0xFFFD ? e | 1u << 31 : e;
}

// Decodes one UTF-8 sequence as ccUtf8Decode does, the common lengths inline.
inline int16_t decodeUtf8(const uint8_t **p, const uint8_t *end, uint32_t *v) {
  uint32_t c = **p;
  if (c < 0x80) {
    *v = c;
    *p += 1;
    return kCcOk;
  }
  if (c >= 0xC0 && c < 0xE0 && end - *p > 1) {
    *v = (c << 6) + (*p)[1] - 0x3080;
    *p += 2;
    return kCcOk;
  }
  if (c >= 0xE0 && c < 0xF0 && end - *p > 2) {
    *v = (c << 12) + (uint32_t{(*p)[1]} << 6) + (*p)[2] - 0xE2080;
    *p += 3;
    return kCcOk;
  }
  const uint8_t *q = *p;   // the caller's position keeps its register
  int16_t r = ccUtf8Decode(&q, end, v);
  *p = q;
  return r;
}
}  // namespace

const DbcsFast *ccBuildDbcsFast(const DoubleByteData *d) {
  const CodePageRecord *r = d->attrs;
  bool multi = (r->flags & mapfile::kAttrMultiByte) != 0;
  if (multi)
    for (int b = 0; b < 256; ++b)
      if ((r->lengths[b] & 7) > 1) return nullptr;
  auto *f = static_cast<DbcsFast *>(ccAlloc(sizeof(DbcsFast), kSrcCcread, __LINE__));
  if (!f) return nullptr;
  std::memset(f, 0, sizeof *f);
  for (int b = 0; b < 256; ++b) {
    f->single[b] = preEncode(b == 0 ? 0 : codeToUnicode(d, static_cast<uint16_t>(b)));   // code 0 is U+0000
    if (!multi || (r->lengths[b] & 7) == 0) continue;
    auto *pairs = static_cast<uint32_t *>(ccAlloc(256 * sizeof(uint32_t), kSrcCcread, __LINE__));
    if (!pairs) return nullptr;
    pairs[0] = 0;   // a NUL never trails a lead byte
    for (int t = 1; t < 256; ++t) pairs[t] = preEncode(codeToUnicode(d, static_cast<uint16_t>(b << 8 | t)));
    f->pairs[b] = pairs;
  }
  static const uint32_t kNoPairs[256] = {};
  for (int b = 0; b < 256; ++b) {
    f->pairsAll[b] = f->pairs[b] ? f->pairs[b] : kNoPairs;
    f->lead[b] = f->pairs[b] != nullptr;
    f->trail[b] = b != 0 && (!r->trailsNamed || (static_cast<uint32_t>(b) < r->count && r->trails[b] != 0));
  }
  auto *codes = static_cast<uint16_t *>(ccAlloc(0x10000 * sizeof(uint16_t), kSrcCcread, __LINE__));
  if (!codes) return nullptr;
  for (uint32_t u = 0; u < 0x10000; ++u) {
    bool replaced = false;
    uint16_t code = unicodeToCode(d, u, &replaced);
    codes[u] = replaced ? kCcNone : code;
  }
  f->codes = codes;
  f->asciiSame = f->asciiBack = true;
  for (uint32_t c = 0; c < 0x80; ++c) {
    if ((multi && (r->lengths[c] & 7)) || f->single[c] != preEncode(c)) f->asciiSame = false;
    if (c != 0 && f->codes[c] != c) f->asciiBack = false;
  }
  return f;
}

namespace {
// Double-byte to UTF-8 through the fast tables. The output position is an
// index that never has its address taken, so it stays in a register.
int16_t fastToUtf8(const DoubleByteData *d, uint8_t *dst, uint32_t dstSize, const uint8_t *src, uint32_t srcLen,
                   uint32_t *outLen) {
  const DbcsFast *f = d->fast;
  const bool ascii = f->asciiSame;
  uint32_t seen = 0;   // bit 31: some character read as U+FFFD
  uint32_t o = 0;
  for (uint32_t i = 0; i < srcLen;) {
    uint8_t b = src[i];
    if (ascii && b < 0x80) {
      size_t run = ccAsciiRun(src + i, std::min(srcLen - i, dstSize - o));
      if (run) {
        std::memcpy(dst + o, src + i, run);
        o += static_cast<uint32_t>(run);
        i += static_cast<uint32_t>(run);
        continue;
      }
    }
    // Runs of double-byte characters whose UTF-8 form is three bytes (most
    // of a CJK text) go through a loop of their own.
    uint32_t i0 = i;
    if (f->lead[b]) {
      const uint32_t *const *pairsAll = f->pairsAll;
      // As many characters as both the source and the destination hold at
      // most, so that the loop checks neither.
      for (uint32_t n = std::min((srcLen - i) / 2, (dstSize - o) / 3); n > 0; --n) {
        uint32_t e3 = pairsAll[src[i]][src[i + 1]];   // 0 for no lead byte or a trailing NUL
        if ((e3 >> 24) != 3) break;                      // bit 31 (U+FFFD) also leaves
        uint16_t head = static_cast<uint16_t>(e3);
        uint8_t bytes[2];
        bytes[0] = static_cast<uint8_t>(head);
        bytes[1] = static_cast<uint8_t>(head >> 8);
        std::memcpy(dst + o, bytes, 2);
        dst[o + 2] = static_cast<uint8_t>(e3 >> 16);
        o += 3;
        i += 2;
      }
    } else {
      // Likewise runs of one-byte codes that stand for one-byte characters
      // (ASCII where some of it reads otherwise, as in Shift-JIS).
      while (o < dstSize && !f->lead[src[i]]) {
        uint32_t e1 = f->single[src[i]];
        if ((e1 >> 24) != 1) break;
        dst[o++] = static_cast<uint8_t>(e1);
        if (++i >= srcLen) break;
      }
    }
    if (i != i0) continue;   // back to the runs (or the end)
    uint8_t t = i + 1 < srcLen ? src[i + 1] : 0;
    uint32_t pair = f->lead[b] & f->trail[t];
    uint32_t ePair = f->pairsAll[b][t], eSingle = f->single[b];
    uint32_t e = pair ? ePair : eSingle;
    uint16_t code = static_cast<uint16_t>(pair ? (b << 8 | t) : b);
    i += 1 + pair;
    if (e != 0 && dstSize - o >= 3) {
      seen |= e;
      uint32_t len = e >> 24 & 3;
      dst[o] = static_cast<uint8_t>(e);
      if (len > 1) dst[o + 1] = static_cast<uint8_t>(e >> 8);
      if (len > 2) dst[o + 2] = static_cast<uint8_t>(e >> 16);
      o += len;
      continue;
    }
    uint32_t v = code == 0 ? 0 : codeToUnicode(d, code);
    if (v == 0xFFFD) seen |= 1u << 31;
    uint8_t *q = dst + o;
    int16_t r = ccUtf8PutValue(v, &q, dst + dstSize);
    if (r != kCcOk) return r;
    o = static_cast<uint32_t>(q - dst);
  }
  *outLen = o;
  return (seen >> 31) ? kCcReplaced : kCcOk;
}
}  // namespace

int16_t ccDoubleByteToUtf8(uint8_t *dst, uint32_t dstSize, const uint8_t *src, uint32_t srcLen,
                           const Conversion *handle, uint32_t *outLen) {
  const DoubleByteData *d = blockOf(handle);
  int16_t result = kCcOk;
  uint8_t *p = dst, *end = dst + dstSize;
  *outLen = 0;
  if (d->fast) {
    int16_t r = fastToUtf8(d, dst, dstSize, src, srcLen, outLen);
    return r;
  }
  for (uint32_t i = 0; i < srcLen;) {
    uint16_t code = readChar(d->attrs, src, srcLen, &i);
    uint32_t v = code == 0 ? 0 : codeToUnicode(d, code);
    if (v == 0xFFFD) result = kCcReplaced;
    int16_t r = ccUtf8PutValue(v, &p, end);
    if (r != kCcOk) return r;
  }
  *outLen = static_cast<uint32_t>(p - dst);
  return result;
}

int16_t ccUtf8ToDoubleByte(uint8_t *dst, uint32_t dstSize, const uint8_t *src, uint32_t srcLen,
                           const Conversion *handle, uint32_t *outLen) {
  const DoubleByteData *d = blockOf(handle);
  int16_t result = kCcOk, last = kCcOk;
  const uint8_t *p = src, *end = src + srcLen;
  *outLen = 0;
  bool asciiBack = d->fast && d->fast->asciiBack;
  uint32_t out = 0;
  while (p < end) {
    if (asciiBack && *p < 0x80) {
      size_t run = ccAsciiRun(p, std::min<size_t>(static_cast<size_t>(end - p), dstSize - out));
      if (run) {
        std::memcpy(dst + out, p, run);
        p += run;
        out += static_cast<uint32_t>(run);
        continue;
      }
    }
    if (const DbcsFast *f = d->fast) {
      // Runs of three-byte sequences with double-byte codes (most of a CJK
      // text) go through a loop of their own; anything else leaves it.
      // As many characters as both the source and the destination hold at
      // most, so that the loop checks neither.
      size_t n = std::min(static_cast<size_t>(end - p) / 3, static_cast<size_t>(dstSize - out) / 2);
      const uint16_t *codes = f->codes;
      for (; n > 0 && (p[0] & 0xF0) == 0xE0; --n) {
        uint32_t u = (uint32_t{p[0]} << 12) + (uint32_t{p[1]} << 6) + p[2] - 0xE2080;
        if (u - 1 >= 0xFFFF) break;   // 0 or beyond the BMP (the trailing bytes are not checked)
        uint16_t code = codes[u];
        if (code - 0x100u >= 0xFFFFu - 0x100u) break;   // no code here (kCcNone), or a one-byte code
        uint8_t bytes[2] = {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)};
        std::memcpy(dst + out, bytes, 2);
        out += 2;
        p += 3;
      }
      if (p >= end) break;
      // Likewise ASCII that gives one-byte codes, where some of it gives others.
      if (!asciiBack) {
        const uint8_t *p0 = p;
        while (p < end && *p < 0x80 && *p != 0 && out < dstSize && codes[*p] <= 0xFF)
          dst[out++] = static_cast<uint8_t>(codes[*p++]);
        if (p != p0) continue;   // back to the runs
      }
    }
    uint32_t v;
    last = decodeUtf8(&p, end, &v);
    if (last != kCcOk) break;
    if (v > 0x10FFFF) v = 0xFFFD;
    bool replaced = false;
    uint16_t code = v == 0 ? 0 : lookupCode(d, v, &replaced);
    if (replaced) result = kCcReplaced;
    if (dstSize - out >= 2) {
      if (code > 0xFF) dst[out++] = static_cast<uint8_t>(code >> 8);
      dst[out++] = static_cast<uint8_t>(code);
    } else if (!putCode(dst, dstSize, &out, code)) {
      *outLen = out;
      return kCcTooSmall;
    }
  }
  *outLen = out;
  return last != kCcOk ? last : result;
}

int16_t ccDoubleByteToUtf16(uint8_t *dst, uint32_t dstSize, const uint8_t *src, uint32_t srcLen,
                            const Conversion *handle, uint32_t *outLen) {
  ccSetByteOrder(handle);
  const DoubleByteData *d = blockOf(*reinterpret_cast<Conversion *const *>(handle));
  int16_t result = kCcOk;
  uint32_t limit = dstSize & ~1u, out = 0;
  for (uint32_t i = 0; i < srcLen;) {
    uint32_t v = codeToUnicode(d, readChar(d->attrs, src, srcLen, &i));
    if (v == 0xFFFD) result = kCcReplaced;
    uint32_t need = (v >= 0x10000 && v <= 0x10FFFF) ? 4 : 2;
    if (limit - out < need) {
      result = kCcTooSmall;
      break;
    }
    if (need == 4) {
      ccStore16(dst + out, static_cast<uint16_t>(0xD800 + (v - 0x10000) / 1024));
      ccStore16(dst + out + 2, static_cast<uint16_t>(0xDC00 + (v - 0x10000) % 1024));
    } else {
      ccStore16(dst + out, static_cast<uint16_t>(v > 0xFFFF ? 0xFFFD : v));
    }
    out += need;
  }
  if (g_cc.byteOrder.targetSwap) ccSwapUnits(dst, dst + out, 2);
  *outLen = out;
  ccSetByteOrder(nullptr);
  return result;
}

int16_t ccUtf16ToDoubleByte(uint8_t *dst, uint32_t dstSize, const uint8_t *src, uint32_t srcUnits,
                            const Conversion *handle, uint32_t *outLen) {
  ccSetByteOrder(handle);
  const DoubleByteData *d = blockOf(*reinterpret_cast<Conversion *const *>(handle));
  bool swap = g_cc.byteOrder.sourceSwap;
  int16_t result = kCcOk;
  *outLen = 0;
  for (uint32_t i = 0; i < srcUnits;) {
    uint32_t v = ccLoad16(src + 2 * i, swap);
    ++i;
    if (v >= 0xD800 && v <= 0xDBFF && i < srcUnits) {
      uint32_t lo = ccLoad16(src + 2 * i, swap);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        v = 0x10000 + (v - 0xD800) * 0x400 + (lo - 0xDC00);
        ++i;
      }
    }
    bool replaced = false;
    uint16_t code = lookupCode(d, v, &replaced);
    if (replaced) result = kCcReplaced;
    if (!putCode(dst, dstSize, outLen, code)) {
      ccSetByteOrder(nullptr);
      return kCcTooSmall;
    }
  }
  ccSetByteOrder(nullptr);
  return result;
}

}  // namespace kvx
