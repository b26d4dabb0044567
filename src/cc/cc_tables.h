// In-memory handle data built from the conversion map and the converters that
// read it: single-byte <-> UTF-8, Shift-JIS <-> EUC, and the double-byte range
// table lookups with their converters. On 32-bit a range table is exactly the
// 160 file bytes with pointers in its first twelve; on 64-bit only the three
// pointers widen. Lookups check every array index against its count.
#pragma once
#include <cstdint>

#include "cc/cc_kinds.h"

namespace kvx {

struct RangeTable {
  const uint16_t *indexToUnicode;   // null when the table has no entries
  const uint16_t *pages;
  const uint16_t *data;
  uint8_t rest[mapfile::kRangeTableSize - 12];   // file bytes 12..159
};
#if UINTPTR_MAX == 0xFFFFFFFF
static_assert(sizeof(RangeTable) == mapfile::kRangeTableSize);
#endif

// The lookups of a double-byte block worked out once for every code and
// every BMP value, so that the converters index instead of searching. Only
// for code pages whose characters are at most two bytes.
struct DbcsFast {
  uint32_t single[256];            // the UTF-8 form of each one-byte code (packed, see cc_dbcs.cpp)
  const uint32_t *pairs[256];      // per lead byte: the UTF-8 form of lead * 256 + trail; null for other bytes
  const uint32_t *pairsAll[256];   // the same with a table of zeros for other bytes
  uint8_t lead[256];               // 1: the byte is a lead byte
  uint8_t trail[256];              // 1: the byte may end a pair (a lead before another byte stands alone)
  const uint16_t *codes;           // the code of each BMP value (65536 entries), kCcNone for the
                                   // general lookup (substitution, or a code of 0xFFFF)
  bool asciiSame;                  // ASCII bytes read as themselves and are no lead bytes
  bool asciiBack;                  // ASCII values give themselves as single bytes
};

// Double-byte block data (after the kind word): kinds 17, 18, 50, 81, 89.
struct DoubleByteData {
  RangeTable tables[3];
  CodePageRecord *attrs;   // the double-byte code page's attribute record
  const DbcsFast *fast;    // null: every character goes through the general lookups
};
// Works out the fast tables of a block whose range tables and record are loaded;
// null (no message) when the code page has longer characters or memory is short.
const DbcsFast *ccBuildDbcsFast(const DoubleByteData *d);

// Fills a table's non-pointer fields from 160 file bytes; pointers null.
void ccRangeFromFile(RangeTable *t, const uint8_t *file);
uint16_t ccRangeU16(const RangeTable *t, uint32_t fileOffset);
uint32_t ccRangeU32(const RangeTable *t, uint32_t fileOffset);
uint8_t ccRangeU8(const RangeTable *t, uint32_t fileOffset);

inline constexpr uint16_t kCcNone = 0xFFFF;
uint16_t ccCodeToIndex(const RangeTable *t, uint16_t code);
uint16_t ccIndexToCode(const RangeTable *t, uint16_t index);
uint32_t ccIndexToUnicode(const RangeTable *t, uint16_t index);
uint16_t ccUnicodeToIndex(const RangeTable *t, uint32_t u);
uint16_t ccUnicodeToIndexDirect(const RangeTable *t, uint32_t u);

int16_t ccDoubleByteToUtf8(uint8_t *dst, uint32_t dstSize, const uint8_t *src, uint32_t srcLen,
                           const Conversion *handle, uint32_t *outLen);
int16_t ccUtf8ToDoubleByte(uint8_t *dst, uint32_t dstSize, const uint8_t *src, uint32_t srcLen,
                           const Conversion *handle, uint32_t *outLen);
int16_t ccDoubleByteToUtf16(uint8_t *dst, uint32_t dstSize, const uint8_t *src, uint32_t srcLen,
                            const Conversion *handle, uint32_t *outLen);
int16_t ccUtf16ToDoubleByte(uint8_t *dst, uint32_t dstSize, const uint8_t *src, uint32_t srcUnits,
                            const Conversion *handle, uint32_t *outLen);

// Single-byte tables. Kind 19/51 data starts with 256 four-byte UTF-8 slots
// (slot b: the sequence of byte b, zero-padded); kind 20 data starts with 256
// pointers to inverse tables. What follows each is derived once at build time
// for the converters' fast paths.
using CcForwardTable = uint8_t[256][4];
struct SbcsToUtf8Data {
  CcForwardTable slots;
  uint8_t lengths[256];   // bytes of slot b's sequence as its first byte announces (1 to 4)
  bool asciiSame;         // bytes 0..127 stand for the same ASCII characters
};
struct Utf8ToSbcsData {
  const uint8_t *tables[256];
  const CcForwardTable *forward;   // the slots, to confirm a three-byte sequence's first byte
  bool asciiSame;                  // ASCII converts to the same bytes
};
int16_t ccSingleByteToUtf8(uint8_t *dst, uint32_t dstSize, const uint8_t *src, uint32_t srcLen,
                           const SbcsToUtf8Data *table, uint32_t *outLen);
int16_t ccUtf8ToSingleByte(uint8_t *dst, uint32_t dstSize, const uint8_t *src, uint32_t srcLen,
                           const Utf8ToSbcsData *inverse, uint32_t *outLen);

int16_t ccSjisToEuc(uint8_t *dst, uint32_t dstSize, const uint8_t *src, uint32_t srcLen, uint32_t *outLen);
int16_t ccEucToSjis(uint8_t *dst, uint32_t dstSize, const uint8_t *src, uint32_t srcLen, uint32_t *outLen);
void ccJisToSjis(uint8_t j1, uint8_t j2, uint8_t *s1, uint8_t *s2);
void ccSjisToJis(uint8_t s1, uint8_t s2, uint8_t *j1, uint8_t *j2);

}  // namespace kvx
