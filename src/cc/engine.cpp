// The conversion engine: ccConvert dispatches on a handle's kind to its
// converter (or copies when the handle is null), two-step conversions go
// through an intermediate buffer, and ccOpenConversion turns a pair of names
// into a handle from the conversion map, remembering every result. Set-up
// never hands out a half-built handle.
#include <cstring>

#include "cc/cc.h"
#include "cc/cc_map.h"
#include "cc/cc_state.h"
#include "cc/cc_tables.h"
#include "cc/cc_unicode.h"
#include "diag/diag.h"
#include "mem/pool.h"
#include "diag/msgids.h"
#include "txt/txt.h"

namespace kvx {

struct CacheNode {
  char from[kCcNameMax];
  char to[kCcNameMax];
  Conversion *handle;
  CacheNode *next;
  uint16_t hash;
};

// The handle of a two-step conversion is the address of first, so that the
// kind word (kKindTwoStep) stands just before it and the second step just after.
struct TwoStepNode {
  char from[kCcNameMax];
  char to[kCcNameMax];
#if UINTPTR_MAX > 0xFFFFFFFF
  uint32_t pad;
#endif
  uint32_t kindWord;
  Conversion *first;
  Conversion *second;
  TwoStepNode *next;
};
static_assert(offsetof(TwoStepNode, first) == offsetof(TwoStepNode, kindWord) + 4);

constinit CcState g_cc = kCcStateAtLoad;

namespace {
namespace mf = mapfile;

// A cache node of either kind, zeroed, with the pair's upper-cased names; a
// node that cannot be had is reported (6058) and gives null.
template <typename Node>
Node *newNode(const char *from, const char *to) {
  auto *node = static_cast<Node *>(ccAlloc(sizeof(Node), kSrcCcread, __LINE__));
  if (!node) {
    diagNumber(kMsgCcNoMemory);
    return nullptr;
  }
  std::memset(node, 0, sizeof *node);
  std::memcpy(node->from, from, static_cast<size_t>(txtLength(from)));
  std::memcpy(node->to, to, static_cast<size_t>(txtLength(to)));
  return node;
}

// Nested set-ups (pivot, reverse, two steps) go this deep at most; a map
// whose pairs refer to each other in a circle stops here.
constexpr int kOpenDepthMax = 8;
constexpr uint32_t kPoolBufferMax = 32767;
constexpr uint32_t kTwoStepCap = 1073741823;

// The external conversion service: not present in this library, so opening
// succeeds without a converter and converting writes nothing.
int serviceOpen(const char *, void **converter) {
  *converter = nullptr;
  return 0;
}
int16_t serviceConvert(uint8_t *, uint32_t, const uint8_t *, uint32_t, void *, uint32_t *outLen) {
  *outLen = 0;
  return kCcOk;
}

Conversion *const *pairOf(const Conversion *h) { return reinterpret_cast<Conversion *const *>(h); }

int16_t unicode(CcUnicodeFn fn, uint8_t *dst, uint64_t dstBytes, const uint8_t *src, uint32_t srcLen, Conversion *h,
                uint32_t *outLen, uint32_t round) {
  ccSetByteOrder(h);
  const uint8_t *s = src;
  uint8_t *d = dst;
  int16_t r = fn(&s, src + srcLen, &d, dst + dstBytes);
  ccSetByteOrder(nullptr);
  uint32_t n = static_cast<uint32_t>(d - dst);
  *outLen = n - n % round;
  return r;
}

// The second step's result is the result; countFirst: a replacement in the
// first step is reported too.
int16_t twoStep(uint8_t *dst, uint32_t dstSize, const uint8_t *src, uint32_t srcLen, Conversion *h, uint32_t *outLen,
                bool countFirst = false) {
  Conversion *first = pairOf(h)[0], *second = pairOf(h)[1];
  *outLen = 0;  // a failed first step leaves nothing in dst
  uint32_t n = ccMaxConvertedSize(srcLen, first, kTwoStepCap);
  bool fromPool = n <= kPoolBufferMax;
  void *buf = fromPool ? poolGetBlockQuiet(kGlobalPool, n, kSrcCcxlate, __LINE__) : sysAlloc(n, kSrcCcxlate, __LINE__);
  if (!buf) {
    diagNumber(kMsgCcNoMemory);
    return kCcTwoStepFailed;
  }
  uint32_t mid = 0;
  int16_t r1 = ccConvert(buf, n, src, srcLen, first, &mid);
  int16_t r = kCcTwoStepFailed;
  if (r1 == kCcOk || r1 == kCcReplaced) r = ccConvert(dst, dstSize, buf, mid, second, outLen);
  if (countFirst && r == kCcOk && r1 == kCcReplaced) r = kCcReplaced;
  if (fromPool) poolFreeBlock(kGlobalPool, buf, kSrcCcxlate, __LINE__);
  else sysFree(buf, kSrcCcxlate, __LINE__);
  return r;
}

bool isUtf8Side(uint32_t kind, bool from) {
  return from ? kind == mf::kKindDbcsToUtf8 || kind == mf::kKindDbcsToUtf8B || kind == mf::kKindDbcsToUtf8C
              : kind == mf::kKindUtf8ToDbcs || kind == mf::kKindUtf8ToDbcsB;
}

// EUC-JP through Shift-JIS and UTF-8: EUC-JP's one-byte half is ASCII and
// its bytes 80-8D and 90-9F are the C1 controls, where Shift-JIS reads 0x5C
// and 0x7E as the yen sign and the overline and has no C1 controls. Those
// are written directly; each run of other characters takes both steps, and
// a replacement in either is reported (the handle is never run step by step).
bool eucC1(uint8_t b) { return b >= 0x80 && b <= 0x9F && b != 0x8E && b != 0x8F; }
bool eucTrail(uint8_t b) { return b >= 0xA1 && b <= 0xFE; }

// An EUC-JP lead before a byte that cannot trail it: the lead is replaced
// alone, and that byte is read afresh as EUC-JP (never as Shift-JIS).
bool eucLeadAlone(const uint8_t *s, uint32_t n) {
  uint8_t c = s[0];
  if (c == 0x8E) return n >= 2 && !(s[1] >= 0xA1 && s[1] <= 0xDF);
  if (c == 0x8F) return (n >= 2 && !eucTrail(s[1])) || (n >= 3 && !eucTrail(s[2]));
  return eucTrail(c) && n >= 2 && !eucTrail(s[1]);
}

// U+FFE0, U+FFE1 and U+FFE2 have no EUC-JP code (glibc's EUC-JP refuses
// them), though Shift-JIS writes them one way as the JIS cent, pound and not.
bool fullwidthSign(const uint8_t *s, uint32_t n) {
  return n >= 3 && s[0] == 0xEF && s[1] == 0xBF && s[2] >= 0xA0 && s[2] <= 0xA2;
}

// A character written directly: its bytes (none: the steps convert it), the
// input bytes it takes, and whether it is a replacement.
struct Direct {
  uint8_t out[3] = {};
  uint32_t outLen = 0, inLen = 0;
  bool replaced = false;
};

Direct direct(const uint8_t *s, uint32_t n, bool fromEuc) {
  uint8_t c = s[0];
  if (c < 0x80) return {{c}, 1, 1};
  if (fromEuc && eucC1(c)) return {{0xC2, c}, 2, 1};
  if (fromEuc && eucLeadAlone(s, n)) return {{0xEF, 0xBF, 0xBD}, 3, 1, true};
  if (!fromEuc && c == 0xC2 && n >= 2 && eucC1(s[1])) return {{s[1]}, 1, 2};
  if (!fromEuc && fullwidthSign(s, n)) return {{'?'}, 1, 3, true};
  return {};
}

// The length of the character at s (n bytes left) in the source's form.
uint32_t charLength(const uint8_t *s, uint32_t n, bool fromEuc) {
  uint8_t c = s[0];
  uint32_t len = fromEuc ? (c == 0x8F                    ? 3
                            : (c == 0x8E || eucTrail(c)) ? 2
                                                         : 1)
                         : (c >= 0xF0   ? 4
                            : c >= 0xE0 ? 3
                            : c >= 0xC0 ? 2
                                        : 1);
  return len < n ? len : n;
}

int16_t eucAscii(uint8_t *dst, uint32_t dstSize, const uint8_t *src, uint32_t srcLen, Conversion *h, uint32_t *outLen) {
  bool fromEuc = ccConversionKind(pairOf(h)[0]) == mf::kKindEucToSjis;
  int16_t result = kCcOk;
  uint32_t o = 0;
  for (uint32_t i = 0; i < srcLen;) {
    if (Direct d = direct(src + i, srcLen - i, fromEuc); d.outLen) {
      if (dstSize - o < d.outLen) {
        *outLen = o;
        return kCcTooSmall;
      }
      std::memcpy(dst + o, d.out, d.outLen);
      o += d.outLen;
      i += d.inLen;
      if (d.replaced) result = kCcReplaced;
      continue;
    }
    uint32_t j = i;
    while (j < srcLen && !direct(src + j, srcLen - j, fromEuc).outLen) j += charLength(src + j, srcLen - j, fromEuc);
    uint32_t got = 0;
    int16_t r = twoStep(dst + o, dstSize - o, src + i, j - i, h, &got, true);
    o += got;
    if (r != kCcOk && r != kCcReplaced) {
      *outLen = o;
      return r;
    }
    if (r == kCcReplaced) result = r;
    i = j;
  }
  *outLen = o;
  return result;
}

bool utf8GuardFails(const uint8_t *src, uint32_t *outLen) {
  if ((src[0] & 0xC0) != 0x80) return false;
  *outLen = 0;
  return true;
}
}  // namespace

bool ccIsEucAsciiPair(Conversion *h) {
  if (ccConversionKind(h) != mf::kKindTwoStep) return false;
  uint32_t k1 = ccConversionKind(pairOf(h)[0]), k2 = ccConversionKind(pairOf(h)[1]);
  return (k1 == mf::kKindEucToSjis && isUtf8Side(k2, true)) || (isUtf8Side(k1, false) && k2 == mf::kKindSjisToEuc);
}

int16_t ccConvert(void *dstv, uint32_t dstSize, const void *srcv, uint32_t srcLen, Conversion *h, uint32_t *outLen) {
  auto *dst = static_cast<uint8_t *>(dstv);
  auto *src = static_cast<const uint8_t *>(srcv);
  if (!h || srcLen == 0) {
    if (dstSize < srcLen) {
      *outLen = 0;
      return kCcTooSmall;
    }
    std::memmove(dst, src, srcLen);
    *outLen = srcLen;
    return kCcOk;
  }
  switch (ccConversionKind(h)) {
    case mf::kKindTable: {
      if (dstSize < srcLen) {
        *outLen = 0;
        return kCcTooSmall;
      }
      const uint8_t *table = reinterpret_cast<const uint8_t *>(h);
      for (uint32_t i = 0; i < srcLen; ++i) dst[i] = table[src[i]];
      *outLen = srcLen;
      return kCcOk;
    }
    case mf::kKindSjisToEuc: return ccSjisToEuc(dst, dstSize, src, srcLen, outLen);
    case mf::kKindEucToSjis: return ccEucToSjis(dst, dstSize, src, srcLen, outLen);
    case mf::kKindToService:
    case mf::kKindFromService: return serviceConvert(dst, dstSize, src, srcLen, *pairOf(h), outLen);
    case mf::kKindTwoStep:
      if (ccIsEucAsciiPair(h)) return eucAscii(dst, dstSize, src, srcLen, h, outLen);
      return twoStep(dst, dstSize, src, srcLen, h, outLen);
    case mf::kKindDbcsToUtf8:
    case mf::kKindDbcsToUtf8B:
    case mf::kKindDbcsToUtf8C: return ccDoubleByteToUtf8(dst, dstSize, src, srcLen, h, outLen);
    case mf::kKindUtf8ToDbcs:
    case mf::kKindUtf8ToDbcsB:
      if (utf8GuardFails(src, outLen)) return kCcInvalid;
      return ccUtf8ToDoubleByte(dst, dstSize, src, srcLen, h, outLen);
    case mf::kKindSbcsToUtf8:
    case mf::kKindSbcsToUtf8B:
      return ccSingleByteToUtf8(dst, dstSize, src, srcLen, reinterpret_cast<const SbcsToUtf8Data *>(h), outLen);
    case mf::kKindUtf8ToSbcs:
      if (utf8GuardFails(src, outLen)) return kCcInvalid;
      return ccUtf8ToSingleByte(dst, dstSize, src, srcLen, reinterpret_cast<const Utf8ToSbcsData *>(h), outLen);
    case mf::kKindUtf16ToUtf8:
    case mf::kKindUtf16ToUtf8B: return unicode(ccUtf16ToUtf8, dst, dstSize, src, srcLen, h, outLen, 1);
    case mf::kKindUtf8ToUtf16:
    case mf::kKindUtf8ToUtf16B:
      if (utf8GuardFails(src, outLen)) return kCcInvalid;
      return unicode(ccUtf8ToUtf16, dst, uint64_t{dstSize} * mf::kindInfo(mf::kKindUtf8ToUtf16)->unit, src, srcLen, h,
                     outLen, 1);
    case mf::kKindUtf32ToUtf8: return unicode(ccUtf32ToUtf8, dst, dstSize, src, srcLen, h, outLen, 1);
    case mf::kKindUtf8ToUtf32:
      if (utf8GuardFails(src, outLen)) return kCcInvalid;
      return unicode(ccUtf8ToUtf32, dst, uint64_t{dstSize} * mf::kindInfo(mf::kKindUtf8ToUtf32)->unit, src, srcLen, h,
                     outLen, 1);
    case mf::kKindUtf16ToUtf32: return unicode(ccUtf16ToUtf32, dst, dstSize, src, srcLen, h, outLen, 4);
    case mf::kKindUtf32ToUtf16: return unicode(ccUtf32ToUtf16, dst, dstSize, src, srcLen, h, outLen, 2);
    case mf::kKindDbcsToUtf16: return ccDoubleByteToUtf16(dst, dstSize, src, srcLen, h, outLen);
    case mf::kKindUtf16ToDbcs: return ccUtf16ToDoubleByte(dst, dstSize, src, srcLen / 2, h, outLen);
    default:
      dst[0] = 0;
      *outLen = 0;
      return kCcOk;
  }
}

namespace {
// The bound of the kind's row; a two-step handle is bounded through its steps.
uint64_t maxSize(uint64_t n, const Conversion *h) {
  // All ones stands for "any conversion": the widest growth of a single step.
  if (h == reinterpret_cast<const Conversion *>(UINTPTR_MAX)) return 3 * n;
  uint32_t kind = ccConversionKind(h);
  if (kind == mf::kKindTwoStep) {
    const Conversion *first = pairOf(h)[0], *second = pairOf(h)[1];
    uint32_t k1 = ccConversionKind(first), k2 = ccConversionKind(second);
    if (k1 == mf::kKindTable) return maxSize(n, second);
    if (k2 == mf::kKindTable) return maxSize(n, first);
    bool viaUtf8 = k1 == mf::kKindDbcsToUtf8 || k1 == mf::kKindSbcsToUtf8 || k1 == mf::kKindSbcsToUtf8B ||
                   k1 == mf::kKindDbcsToUtf8B;
    if (viaUtf8)
      return k2 == mf::kKindUtf8ToUtf16 || k2 == mf::kKindUtf8ToUtf16B ? 2 * n : k2 == mf::kKindUtf8ToUtf32 ? 4 * n : n;
    return k1 == mf::kKindDbcsToUtf8C ? 4 * n : n;
  }
  const mf::KindInfo *info = mf::kindInfo(kind);
  if (!info) return n;
  return (n * info->growNum + info->growDen - 1) / info->growDen;
}
}  // namespace

uint32_t ccMaxConvertedSize(uint32_t n, Conversion *handle, uint32_t cap) {
  uint64_t size = maxSize(n, handle);
  if (size > 0xFFFFFFFFu || size >= cap) return cap - 1;
  return static_cast<uint32_t>(size);
}

int ccFindTwoStep(const char *fromName, const char *toName, bool cacheOnly, Conversion **handleOut);

namespace {
// Issues 6063 for a pair unless quiet.
void noConversion(const char *from, const char *to, bool quiet) {
  if (!quiet) diagNumber(kMsgCcNoConversion, from, to, g_cc.map.name);
}

bool readsStructuredData(uint32_t kindWord) {
  uint32_t k = kindWord >= mf::kTableKindFloor ? uint32_t{mf::kKindTable} : ccMaskKind(kindWord);
  const mf::KindInfo *info = mf::kindInfo(k);
  return info && info->record;
}

// A handle over another pair's conversion (kDbcsToUtf16, kUtf16ToDbcs): that
// pair must be the double-byte conversion to or from UTF-8 the converter expects.
int pivotHandle(uint32_t kindWord, const char *from, const char *to, Conversion **out) {
  bool toUtf16 = ccMaskKind(kindWord) == mf::kKindDbcsToUtf16;
  Conversion *inner = nullptr;
  int r = toUtf16 ? ccOpenConversion(from, "UTF-8", 0, &inner) : ccOpenConversion("UTF-8", to, 0, &inner);
  if (r != 0) return 1;
  bool fits = isUtf8Side(ccConversionKind(inner), toUtf16);
  if (!fits) {
    if (toUtf16) diagNumber(kMsgCcNoConversion, from, "UTF-8", g_cc.map.name);
    else diagNumber(kMsgCcNoConversion, "UTF-8", to, g_cc.map.name);
    return 1;
  }
  Conversion *h = ccNewHandle(kindWord, sizeof(Conversion *), kSrcCcread, __LINE__);
  if (!h) {
    diagNumber(kMsgCcNoMemory);
    return 1;
  }
  std::memcpy(static_cast<void *>(h), &inner, sizeof inner);  // the handle holds the pointer
  *out = h;
  return 0;
}

// Builds the handle of a map entry; 0 with *out, or 1.
int buildEntry(MapEntry *e, const char *from, const char *to, uint16_t hash, bool quiet, Conversion **out,
               bool *cacheIt) {
  uint8_t rec[mf::kPairSize] = {};
  uint32_t kind = e->kind;
  if (e->recordOffset != 0) {
    if (ccReadMap(e->recordOffset, rec, sizeof rec) != static_cast<int32_t>(sizeof rec)) {
      if (!quiet) diagNumber(kMsgCcRecordUnreadable, from, to, g_cc.map.name);
      return 1;
    }
    kind = static_cast<uint32_t>(rec[mf::kPairKind] << 8 | rec[mf::kPairKind + 1]);
  }
  kind = ccRecordKindWord(kind);  // a record kind code (above 128) stands for its kind word
  uint32_t masked = ccMaskKind(kind);
  if (masked == mf::kKindDbcsToUtf16 || masked == mf::kKindUtf16ToDbcs) {
    *cacheIt = false;
    return pivotHandle(kind, from, to, out);
  }
  switch (kind) {
    case mf::kKindDbcsToUtf8:
    case mf::kKindDbcsToUtf8B:
    case mf::kKindDbcsToUtf8C:
    case mf::kKindUtf8ToDbcs:
    case mf::kKindUtf8ToDbcsB: return ccBuildDoubleByte(from, to, hash, kind, out);
    case mf::kKindSbcsToUtf8:
    case mf::kKindSbcsToUtf8B: return ccBuildSingleByte(from, to, kind, rec + mf::kPairData, out);
    default: break;
  }
  if (kind < mf::kTableKindFloor && (masked == mf::kKindToService || masked == mf::kKindFromService)) {
    void *converter = nullptr;
    if (serviceOpen(masked == mf::kKindToService ? to : from, &converter) != 0) return 1;
    Conversion *h = ccNewHandle(kind, sizeof converter, kSrcCcread, __LINE__);
    if (!h) {
      diagNumber(kMsgCcNoMemory);
      return 1;
    }
    std::memcpy(h, &converter, sizeof converter);
    *out = h;
    return 0;
  }
  if (kind == mf::kKindUtf8ToSbcs) {  // built with the opposite direction
    *cacheIt = false;
    Conversion *reverse = nullptr;
    if (ccOpenConversion(to, from, 0, &reverse) != 0) return 1;
    if (!e->handle) {
      noConversion(from, to, quiet);
      return 1;
    }
    *out = static_cast<Conversion *>(e->handle);
    return 0;
  }
  // Any other kind carries the record's data bytes. Kinds whose converters
  // read pointers from their data cannot be made from file bytes.
  int n = e->recordOffset ? txtToInt(reinterpret_cast<const char *>(rec + mf::kPairLength), mf::kPairLengthLen) : 0;
  if (n < 0 || n > static_cast<int>(mf::kPairDataLen) || readsStructuredData(kind)) {
    if (!quiet) diagNumber(kMsgCcRecordUnreadable, from, to, g_cc.map.name);
    return 1;
  }
  bool table = kind >= mf::kTableKindFloor || masked == mf::kKindTable;
  uint32_t size = static_cast<uint32_t>(n);
  Conversion *h = ccNewHandle(kind, table && size < 256 ? 256 : size, kSrcCcread, __LINE__);
  if (!h) {
    diagNumber(kMsgCcNoMemory);
    return 1;
  }
  std::memcpy(h, rec + mf::kPairData, size);
  *out = h;
  return 0;
}

int openPair(const char *fromName, const char *toName, uint32_t flags, Conversion **handleOut) {
  char from[kCcNameMax + 1], to[kCcNameMax + 1];
  bool okFrom = ccUpperName(from, fromName), okTo = ccUpperName(to, toName);
  if (!okFrom || !okTo) {
    diagNumber(kMsgCcNoConversion, fromName, toName, g_cc.map.name);
    return 1;
  }
  if (txtCompare(from, to) == 0 || txtCompare(from, "UNDEFINED") == 0 || txtCompare(to, "UNDEFINED") == 0) {
    *handleOut = nullptr;
    return 0;
  }
  bool quiet = (flags & kCcOpenQuiet) != 0;
  uint16_t hash = ccPairHash(from, to);
  for (CacheNode *c = g_cc.cache; c; c = c->next)
    if (c->hash == hash && ccNameIs(c->from, from) && ccNameIs(c->to, to)) {
      *handleOut = c->handle;
      return 0;
    }
  if (ccFindTwoStep(from, to, true, handleOut) == 0) return 0;
  ccMapEnsureLoaded();
  MapEntry *e = ccMapFind(mf::kTypePair, hash, from, to);
  if (!e) {
    if (ccFindTwoStep(from, to, false, handleOut) == 0) return 0;
    noConversion(from, to, quiet);
    return 1;
  }
  if ((flags & kCcOpenAvailableOnly) && e->kind == mf::kKindTable && e->avail == 0) {
    if (!quiet) diagNumber(kMsgCcNotAvailable, from, to);
    return 2;
  }
  Conversion *h = static_cast<Conversion *>(e->handle);
  if (!h) {
    bool cacheIt = true;
    if (buildEntry(e, from, to, hash, quiet, &h, &cacheIt) != 0) return 1;
    if (!cacheIt) {
      *handleOut = h;
      return 0;
    }
    e->handle = h;
  }
  auto *node = newNode<CacheNode>(from, to);
  if (!node) return 1;
  node->handle = h;
  node->hash = hash;
  node->next = g_cc.cache;
  g_cc.cache = node;
  *handleOut = h;
  return 0;
}
}  // namespace

int ccOpenConversion(const char *fromName, const char *toName, uint32_t flags, Conversion **handleOut) {
  if (g_cc.openDepth >= kOpenDepthMax) {
    diagNumber(kMsgCcNoConversion, fromName, toName, g_cc.map.name);
    return 1;
  }
  ++g_cc.openDepth;
  Conversion *h = nullptr;
  int r = openPair(fromName, toName, flags, &h);
  --g_cc.openDepth;
  if (r == 0) *handleOut = h;
  return r;
}

int ccFindTwoStep(const char *from, const char *to, bool cacheOnly, Conversion **handleOut) {
  static const char *const forms[] = {"UTF-8", "UCS2", "UTF-16", "UTF-32"};
  int side = 0;  // 1: the Unicode side is the source; 2: the target
  for (const char *f : forms) {
    int n = txtLength(f);
    if (txtCompareNoCaseN(from, f, n) == 0) side = 1;
    else if (txtCompareNoCaseN(to, f, n) == 0) side = 2;
    if (side) break;
  }
  if (!side) return 1;
  for (TwoStepNode *t = g_cc.twoSteps; t; t = t->next)
    if (ccNameIs(t->from, from) && ccNameIs(t->to, to)) {
      *handleOut = reinterpret_cast<Conversion *>(&t->first);
      return 0;
    }
  if (cacheOnly) return 1;
  ccMapEnsureLoaded();
  char mid[kCcNameMax + 1] = {};
  bool found = false;
  for (uint32_t i = 0; i < g_cc.map.count && !found; ++i) {
    const MapEntry *j = &g_cc.map.entries[i];
    if (j->type != mf::kTypePair) continue;
    if (side == 1 ? !ccNameIs(j->from, from) : !ccNameIs(j->to, to)) continue;
    char x[kCcNameMax + 1];
    ccFieldText(x, side == 1 ? j->to : j->from);
    for (uint32_t k = 0; k < g_cc.map.count && !found; ++k) {
      const MapEntry *e = &g_cc.map.entries[k];
      if (e->type != mf::kTypePair) continue;
      found = side == 1 ? ccNameIs(e->from, x) && ccNameIs(e->to, to) : ccNameIs(e->to, x) && ccNameIs(e->from, from);
      if (found) std::memcpy(mid, x, sizeof mid);
    }
  }
  if (!found) return 1;
  Conversion *h1 = nullptr, *h2 = nullptr;
  if (ccOpenConversion(from, mid, 0, &h1) != 0 || ccOpenConversion(mid, to, 0, &h2) != 0) return 1;
  auto *node = newNode<TwoStepNode>(from, to);
  if (!node) return 1;
  node->kindWord = mf::kKindTwoStep;
  node->first = h1;
  node->second = h2;
  node->next = g_cc.twoSteps;
  g_cc.twoSteps = node;
  *handleOut = reinterpret_cast<Conversion *>(&node->first);
  return 0;
}

namespace {
// Appends h's steps; false when they are more than a CcSteps holds.
bool addSteps(Conversion *h, CcSteps *out) {
  Conversion *pair[2];
  if (ccIsEucAsciiPair(h) || ccConversionSteps(h, pair) == 1) {
    if (out->count == kCcStepsMax) return false;
    out->step[out->count++] = h;
    return true;
  }
  return addSteps(pair[0], out) && addSteps(pair[1], out);
}
}  // namespace

int ccOpenSteps(const char *fromName, const char *toName, uint32_t flags, CcSteps *out) {
  out->count = 0;
  Conversion *h = nullptr;
  if (ccOpenConversion(fromName, toName, flags, &h) == 0) return addSteps(h, out) ? 0 : 1;
  Conversion *toUtf8 = nullptr, *fromUtf8 = nullptr;
  if (ccOpenConversion(fromName, "UTF-8", flags, &toUtf8) != 0 ||
      ccOpenConversion("UTF-8", toName, flags, &fromUtf8) != 0)
    return 1;
  return addSteps(toUtf8, out) && addSteps(fromUtf8, out) ? 0 : 1;
}

void ccResetForTests() {
  ccMapReset();  // closes the map file
  const CcMapSource *source = g_cc.mapSource;
  g_cc = kCcStateAtLoad;
  g_cc.mapSource = source;
  ccSetByteOrder(nullptr);
}

}  // namespace kvx
