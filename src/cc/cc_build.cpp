// Builders of handle data from map records: code page attribute records, the
// double-byte block with its range tables, the single-byte to UTF-8 table and
// its inverse, and the install of a built conversion on the opposite entry.
// Record counts are checked against the record's slots before any copy.
#include <cstring>

#include "cc/cc_map.h"
#include "cc/cc_state.h"
#include "cc/cc_tables.h"
#include "cc/cc_unicode.h"
#include "diag/diag.h"
#include "mem/pool.h"
#include "diag/msgids.h"
#include "txt/txt.h"

namespace kvx {

namespace {
namespace mf = mapfile;
namespace rt = mapfile::rt;

}  // namespace

// Answers from the cache list first, then from the handle on the map entry, and reads the record
// from the map only when both are empty. On success *recordOut points at the shared cached record.
// A failure returns 1 after its message and leaves *recordOut as it was.
int ccLoadAttributes(const char *name, CodePageRecord **recordOut) {
  char upper[kCcNameMax + 1];
  if (!ccUpperName(upper, name)) {
    diagNumber(kMsgNoCodePage, name, g_cc.map.name);
    return 1;
  }
  uint16_t hash = ccAttrHash(upper);
  // The hash only narrows the search; names with equal hashes are told apart by ccNameIs.
  for (CodePageRecord *r = g_cc.attrCache; r; r = r->next)
    if (r->hash == hash && ccNameIs(r->name, upper)) {
      *recordOut = r;
      return 0;
    }
  MapEntry *e = nullptr;   // an attribute entry is keyed by its from-name alone
  for (uint32_t i = 0; i < g_cc.map.count && !e; ++i) {
    MapEntry *c = &g_cc.map.entries[i];
    if (c->type == mf::kTypeAttributes && c->hash == hash && ccNameIs(c->from, upper)) e = c;
  }
  if (!e) {
    diagNumber(kMsgNoCodePage, upper, g_cc.map.name);
    return 1;
  }
  if (e->handle) {   // built before; already in the cache
    *recordOut = static_cast<CodePageRecord *>(e->handle);
    return 0;
  }
  uint8_t rec[mf::kAttrSize];
  // Starting at -1 sends a short read into the same refusal as a bad count.
  int n = -1;
  if (ccReadMap(e->recordOffset, rec, sizeof rec) == static_cast<int32_t>(sizeof rec))
    n = txtToInt(reinterpret_cast<const char *>(rec + mf::kAttrCount), mf::kAttrCountLen);
  if (n < 0 || n > 256) {   // short, or a count the arrays cannot hold
    diagNumber(kMsgCodePageUnreadable, upper, g_cc.map.name);
    return 1;
  }
  auto *r = static_cast<CodePageRecord *>(ccAlloc(sizeof(CodePageRecord), kSrcCcread, __LINE__));
  if (!r) {
    diagNumber(kMsgCcNoMemory);
    return 1;
  }
  // Only the first n elements of the three arrays are copied below, so with a count of 128 the
  // elements 128 to 255 rely on this fill to be zero.
  std::memset(r, 0, sizeof *r);
  r->flags = e->kind;
  // With this flag the converters pair 0x80 with U+20AC, but only where the range tables give
  // nothing.
  if (ccNameIs(upper, "CP936")) r->flags |= mf::kAttrEuro;
  r->count = static_cast<uint32_t>(n);
  std::memcpy(r->values, rec + mf::kAttrValues, static_cast<size_t>(n));
  std::memcpy(r->lengths, rec + mf::kAttrLengths, static_cast<size_t>(n));
  std::memcpy(r->trails, rec + mf::kAttrTrails, static_cast<size_t>(n));
  // One nonzero trail mark makes the list binding for readChar. If all are zero, any nonzero byte
  // may follow a lead.
  for (int b = 0; b < n && !r->trailsNamed; ++b) r->trailsNamed = r->trails[b] != 0;
  std::memcpy(r->name, upper, static_cast<size_t>(txtLength(upper)));
  // The record is published only once it is filled, so a failed read leaves nothing half-built for
  // the next call to find.
  e->handle = r;
  r->hash = hash;
  r->next = g_cc.attrCache;
  g_cc.attrCache = r;
  *recordOut = r;
  return 0;
}

// pairHash must belong to nameA and nameB in this order, and tablesOut must hold kRangeTablesLen
// bytes.
int ccReadRangeTables(const char *nameA, const char *nameB, uint16_t pairHash, uint8_t *tablesOut) {
  MapEntry *e = ccMapFind(mf::kTypePair, pairHash, nameA, nameB);
  if (!e) {
    diagNumber(kMsgCcNoConversion, nameA, nameB, g_cc.map.name);
    return 1;
  }
  uint8_t rec[mf::kRangeRecordSize];
  if (ccReadMap(e->recordOffset, rec, sizeof rec) != static_cast<int32_t>(sizeof rec)) {
    diagNumber(kMsgCcRecordUnreadable, nameA, nameB, g_cc.map.name);
    return 1;
  }
  std::memcpy(tablesOut, rec + mf::kRangeTables, mf::kRangeTablesLen);
  return 0;
}

namespace {
// Loads one array of a range table; its count and position come from the file bytes.
int loadArray(RangeTable *t, const uint16_t **slot, uint32_t countField, uint32_t posField) {
  uint32_t count = ccRangeU16(t, countField);
  // An empty array is no error: its pointer stays null, which the lookups take as having no
  // entries.
  if (count == 0) return 0;
  auto *a = static_cast<uint16_t *>(ccAlloc(count * 2, kSrcCcread, __LINE__));
  if (!a) {
    diagNumber(kMsgCcNoMemory);
    return 1;
  }
  uint32_t pos = ccRangeU32(t, posField);
  // The sum is made in 64 bits because a position near 0xFFFFFFFF could wrap in 32 and read from
  // the start of the map instead.
  uint64_t at = uint64_t{pos} + rt::kArrayPosSkip;
  if (at > 0xFFFFFFFFu || ccReadMap(static_cast<uint32_t>(at), a, count * 2) != static_cast<int32_t>(count * 2)) {
    diagNumber(kMsgCcRangeUnreadable, g_cc.map.name);
    return 1;
  }
  for (uint32_t i = 0; i < count; ++i) {   // little-endian in the file
    const uint8_t *b = reinterpret_cast<const uint8_t *>(&a[i]);
    a[i] = static_cast<uint16_t>(b[0] | (b[1] << 8));
  }
  *slot = a;
  return 0;
}

bool reverseKindFits(uint32_t kindWord, CcReverseData what) {
  // A kind word at or above the floor counts as kind 1; a lower one is masked first.
  uint32_t k = kindWord >= mf::kTableKindFloor ? 1 : ccMaskKind(kindWord);
  if (what == kReverseInverseTables) return k == mf::kKindUtf8ToSbcs;
  return k == mf::kKindDbcsToUtf8 || k == mf::kKindDbcsToUtf8B || k == mf::kKindDbcsToUtf8C ||
         k == mf::kKindUtf8ToDbcs || k == mf::kKindUtf8ToDbcsB;
}
}  // namespace

int ccBuildDoubleByte(const char *fromName, const char *toName, uint16_t pairHash, uint32_t kind,
                      Conversion **handleOut) {
  bool toUtf8 = kind != mf::kKindUtf8ToDbcs && kind != mf::kKindUtf8ToDbcsB;
  uint8_t file[mf::kRangeTablesLen];
  // The range record is filed under the double-byte name first. For the UTF-8 to double-byte kinds
  // the names are swapped, and the hash is worked out again because pairHash belongs to the
  // caller's order.
  int r = toUtf8 ? ccReadRangeTables(fromName, toName, pairHash, file)
                 : ccReadRangeTables(toName, fromName, ccPairHash(toName, fromName), file);
  if (r != 0) return 1;
  DoubleByteData data;
  std::memset(&data, 0, sizeof data);
  for (uint32_t i = 0; i < mf::kRangeTableCount; ++i) {
    RangeTable *t = &data.tables[i];
    // This must come before loadArray: it clears the three pointers and copies the bytes from
    // which the counts and positions are read.
    ccRangeFromFile(t, file + i * mf::kRangeTableSize);
    if (loadArray(t, &t->indexToUnicode, rt::kIndexToUnicodeCount, rt::kIndexToUnicodePos) ||
        loadArray(t, &t->pages, rt::kPagesCount, rt::kPagesPos) ||
        loadArray(t, &t->data, rt::kDataCount, rt::kDataPos))
      return 1;
  }
  Conversion *h = ccNewHandle(kind, sizeof(DoubleByteData), kSrcCcread, __LINE__);
  if (!h) {
    diagNumber(kMsgCcNoMemory);
    return 1;
  }
  auto *block = reinterpret_cast<DoubleByteData *>(h);
  *block = data;
  if (ccLoadAttributes(toUtf8 ? fromName : toName, &block->attrs) != 0) return 1;
  // Needs the arrays and attrs in place, since it runs the ordinary lookups. A null result is not
  // an error; the converters then take the general way.
  block->fast = ccBuildDbcsFast(block);
  // Comes last because the block is copied as it stands: both directions then share the same
  // arrays, attributes and fast tables through equal pointers.
  if (ccRegisterReverse(toName, fromName, block, sizeof *block, kReverseDoubleByte) != 0) return 1;
  *handleOut = h;
  return 0;
}

int ccRegisterReverse(const char *nameA, const char *nameB, const void *data, uint32_t size, CcReverseData what) {
  MapEntry *e = ccMapFind(mf::kTypePair, ccPairHash(nameA, nameB), nameA, nameB);
  if (!e) {
    diagNumber(kMsgCcNoConversion, nameA, nameB, g_cc.map.name);
    return 1;
  }
  if (!reverseKindFits(e->kind, what)) {   // the entry would read the data as another kind's
    diagNumber(kMsgCcRecordUnreadable, nameA, nameB, g_cc.map.name);
    return 1;
  }
  Conversion *h = ccNewHandle(e->kind, size, kSrcCcread, __LINE__);
  if (!h) {
    diagNumber(kMsgCcNoMemory);
    return 1;
  }
  // A flat copy of size bytes, so whatever the data points to must outlive this handle too.
  std::memcpy(h, data, size);
  e->handle = h;
  return 0;
}

// unicodeValues holds 256 little-endian 16-bit values, 512 bytes. Each is encoded to UTF-8 for the
// forward table, and those encodings are then turned round into pages that lead back to the byte.
int ccBuildSingleByte(const char *fromName, const char *toName, uint32_t kind, const uint8_t *unicodeValues,
                      Conversion **handleOut) {
  uint8_t forward[256][4];
  for (int b = 0; b < 256; ++b) {
    uint8_t unit[2];
    ccStore16(unit, static_cast<uint16_t>(unicodeValues[2 * b] | (unicodeValues[2 * b + 1] << 8)));
    std::memset(forward[b], 0, 4);
    const uint8_t *s = unit;
    uint8_t *d = forward[b];
    ccUtf16ToUtf8(&s, unit + 2, &d, forward[b] + 3);
  }
  // One zeroed page stands in for every unused slot of the inverse tables, across all code pages,
  // so it must never be written to.
  if (!g_cc.zeroTable) {
    g_cc.zeroTable = static_cast<uint8_t *>(poolAllocZeroQuiet(kGlobalPool, 256, kSrcCcread, __LINE__));
    if (!g_cc.zeroTable) {
      diagNumber(kMsgCcNoMemory);
      return 1;
    }
  }
  uint8_t *inverse[256] = {};
  for (int b = 0; b < 256; ++b) {
    const uint8_t *s = forward[b];
    // The page and position come from the last two bytes of the sequence. U+00E9 is C3 A9, giving
    // page 0xC3, position 0x29; U+20AC is E2 82 AC, giving page 0x82, position 0x2C.
    int t = ccUtf8TrailCount(s[0]), p, pos;
    if (t == 0) {
      p = 0;
      pos = s[0];
    } else if (t == 1) {
      p = s[0];
      pos = s[1] & 0x3F;
    } else if (t == 2) {
      p = s[1];
      pos = s[2] & 0x3F;
    } else {
      diagNumber(kMsgCcLongSequence, b, fromName, toName);
      return 1;
    }
    if (!inverse[p]) {
      // Page 0 is indexed by a whole byte, the others by six bits, 0 to 63.
      uint32_t size = p == 0 ? 256 : 68;
      inverse[p] = static_cast<uint8_t *>(poolAllocZeroQuiet(kGlobalPool, size, kSrcCcread, __LINE__));
      if (!inverse[p]) {
        diagNumber(kMsgCcNoMemory);
        return 1;
      }
    }
    // The lead of a three-byte form is not in the key, so different characters can meet here:
    // U+20AC and U+30AC both give page 0x82, position 0x2C. Such a code page is refused.
    if (inverse[p][pos] != 0) {
      diagNumber(kMsgCcDuplicateKey, b, fromName, toName);
      return 1;
    }
    inverse[p][pos] = static_cast<uint8_t>(b);
  }
  for (uint8_t *&q : inverse)
    if (!q) q = g_cc.zeroTable;
  Conversion *h = ccNewHandle(kind, sizeof(SbcsToUtf8Data), kSrcCcread, __LINE__);
  if (!h) {
    diagNumber(kMsgCcNoMemory);
    return 1;
  }
  auto *fwd = reinterpret_cast<SbcsToUtf8Data *>(h);
  std::memcpy(fwd->slots, forward, sizeof forward);
  fwd->asciiSame = true;
  for (int b = 0; b < 256; ++b) {
    int t = ccUtf8TrailCount(forward[b][0]);
    fwd->lengths[b] = static_cast<uint8_t>((t > 3 ? 3 : t) + 1);   // a slot holds four bytes
    // A single byte below 0x80 that does not encode to itself clears the flag for the whole table.
    if (b < 0x80 && (forward[b][0] != b || fwd->lengths[b] != 1)) fwd->asciiSame = false;
  }
  Utf8ToSbcsData inv;
  std::memcpy(inv.tables, inverse, sizeof inverse);
  // The inverse points into the forward handle, which therefore has to exist first and stay alive
  // as long as the inverse is used.
  inv.forward = &fwd->slots;
  inv.asciiSame = true;
  // A character below 0x80 that no byte produces reads as 0 here and clears the flag as well.
  for (int c = 0; c < 0x80; ++c)
    if (inverse[0][c] != c) inv.asciiSame = false;
  if (ccRegisterReverse(toName, fromName, &inv, sizeof inv, kReverseInverseTables) != 0) return 1;
  *handleOut = h;
  return 0;
}

}  // namespace kvx
