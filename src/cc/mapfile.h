// The on-disk layout of the conversion map file "convmap.cp": header, index
// entries and the three record formats, as byte offsets and sizes. Shared by
// the map writer and the engine's reader; file layout only, no pointers and
// no in-memory records here. Integers in records are little-endian except the
// pair record's kind (big-endian); header and index numbers are ASCII digits.
#pragma once
#include <cstdint>

namespace kvx::mapfile {

// Header at offset 0: "4242", index offset (2 digits), version (2 digits),
// entry count (3 digits), the rest unused.
inline constexpr uint32_t kHeaderSize = 16;
inline constexpr char kMagic[4] = {'4', '2', '4', '2'};
inline constexpr uint32_t kHdrMagic = 0, kHdrMagicLen = 4;
inline constexpr uint32_t kHdrIndexOffset = 4, kHdrIndexOffsetLen = 2;
inline constexpr uint32_t kHdrVersion = 6, kHdrVersionLen = 2;
inline constexpr uint32_t kHdrCount = 8, kHdrCountLen = 3;
inline constexpr int kVersionMin = 4, kVersionMax = 5;

// Index: count entries of 64 bytes at the index offset.
inline constexpr uint32_t kEntrySize = 64;
inline constexpr uint32_t kNameLen = 20;                   // NUL-padded name fields
inline constexpr uint32_t kEntFrom = 0;                    // 20 bytes, from-name
inline constexpr uint32_t kEntTo = 20;                     // 20 bytes, to-name (empty for type 2)
inline constexpr uint32_t kEntOffset = 40, kEntOffsetLen = 7;  // record offset, 7 digits; 0 = no record
inline constexpr uint32_t kEntAvail = 47;                  // availability, 1 digit
inline constexpr uint32_t kEntKind = 48;                   // kind (type 1) or attribute flags (type 2), one raw byte
inline constexpr uint32_t kEntType = 49;                   // type, 1 digit
inline constexpr uint32_t kEntUnused = 50;                 // 14 bytes not read

// Entry types.
inline constexpr int kTypePair = 1;
inline constexpr int kTypeAttributes = 2;

// Key separators: pair key = from 0x01 to; attribute key = name 0x02.
inline constexpr char kPairSeparator = 0x01;
inline constexpr char kAttrSeparator = 0x02;

// Pair record (kinds 1, 19, 51 and every kind copied as data).
inline constexpr uint32_t kPairSize = 528;
inline constexpr uint32_t kPairLength = 0, kPairLengthLen = 4;   // data length, ASCII digits
inline constexpr uint32_t kPairData = 4, kPairDataLen = 512;     // kind 1: 256-byte table; 19/51: 256 u16 LE
inline constexpr uint32_t kPairKind = 516;                       // u16 big-endian; > 128: record kind code
inline constexpr uint32_t kPairUnused = 518;                     // 10 bytes not read

// Attribute record.
inline constexpr uint32_t kAttrSize = 1552;
inline constexpr uint32_t kAttrCount = 0, kAttrCountLen = 4;     // count n, ASCII digits, at most 256
inline constexpr uint32_t kAttrValues = 4;                       // n bytes in a 512-byte slot
inline constexpr uint32_t kAttrLengths = 516;                    // n bytes in a 512-byte slot
inline constexpr uint32_t kAttrTrails = 1028;                    // n bytes in a 512-byte slot
inline constexpr uint32_t kAttrSlot = 512;
inline constexpr uint32_t kAttrUnused = 1540;                    // 12 bytes not read
// Attribute flags (the entry's kind byte holds the low ones).
inline constexpr uint16_t kAttrMultiByte = 0x0002;
inline constexpr uint16_t kAttrUtf8Trail = 0x0008;
inline constexpr uint16_t kAttrEuro = 0x8000;                    // set on load for "CP936", never stored

// Range record (double-byte pairs): three range tables of 160 bytes at 8.
// Set-up reads every record with an offset as a 528-byte pair record first,
// to learn its kind at kPairKind; so a range record stands in a 528-byte slot
// whose bytes 516..517 hold the kind (17, 81 or 18, 50) big-endian, like a
// pair record's.
inline constexpr uint32_t kRangeRecordSize = 496;
inline constexpr uint32_t kRangeSlotSize = kPairSize;
inline constexpr uint32_t kRangeTables = 8;
inline constexpr uint32_t kRangeTableSize = 160;
inline constexpr uint32_t kRangeTableCount = 3;
inline constexpr uint32_t kRangeTablesLen = kRangeTableSize * kRangeTableCount;  // 480

// Fields of one 160-byte range table (offsets within the table).
namespace rt {
inline constexpr uint32_t kIndexToUnicode = 0;   // u32, pointer slot (filled in memory)
inline constexpr uint32_t kPages = 4;            // u32, pointer slot
inline constexpr uint32_t kData = 8;             // u32, pointer slot
inline constexpr uint32_t kIndexToUnicodePos = 28;  // u32, file position; entries start 6 bytes after
inline constexpr uint32_t kPagesPos = 32;           // u32, likewise
inline constexpr uint32_t kDataPos = 36;            // u32, likewise
inline constexpr uint32_t kArrayPosSkip = 6;        // bytes between a position and its first entry
inline constexpr uint32_t kSupp = 40;               // triples of u32 (highest, lowest, offset), highest 0 ends
inline constexpr uint32_t kSuppLen = 64;
inline constexpr uint32_t kCodeOfIndex0 = 104;      // u16
inline constexpr uint32_t kIndexBase = 106;         // u16
inline constexpr uint32_t kFirstBlockLast = 108;    // u16, last index of the first index block
inline constexpr uint32_t kHoleSize = 110;          // u16
inline constexpr uint32_t kIndexToUnicodeCount = 112;  // u16
inline constexpr uint32_t kUnicodeLow = 114;        // u16
inline constexpr uint32_t kUnicodeHigh = 116;       // u16
// Unicode-to-index lookup: o = u - kUnicodeLow; the page array's entry
// (o >> page shift) is where the page's chain starts in the data array, and
// (o & position mask) is the position to walk to within the page.
inline constexpr uint32_t kPageShift = 118;         // u8
inline constexpr uint32_t kValueShift = 120;        // u8
inline constexpr uint32_t kSubstitution = 122;      // u16, code written for an unmapped character
inline constexpr uint32_t kLeadLow = 124;           // u8
inline constexpr uint32_t kLead1High = 125;         // u8
inline constexpr uint32_t kLead2Low = 126;          // u8
inline constexpr uint32_t kLead2High = 127;         // u8
inline constexpr uint32_t kTrailLow = 128;          // u8
inline constexpr uint32_t kTrail1High = 129;        // u8
inline constexpr uint32_t kTrail2Low = 130;         // u8
inline constexpr uint32_t kTrail2High = 131;        // u8
inline constexpr uint32_t kTrail3Low = 132;         // u8
inline constexpr uint32_t kTrail3High = 133;        // u8
inline constexpr uint32_t kPagesCount = 134;        // u16
inline constexpr uint32_t kDataCount = 136;         // u16
inline constexpr uint32_t kPositionMask = 140;      // u16
inline constexpr uint32_t kStepMask = 142;          // u16
inline constexpr uint32_t kLeadAdjust = 144;        // u8, second lead range
inline constexpr uint32_t kTrail2Adjust = 146;      // u8, second trail range
inline constexpr uint32_t kTrailsPerLead = 147;     // u8
inline constexpr uint32_t kTrail3Adjust = 148;      // u8, third trail range
inline constexpr uint32_t kSuppSwitch = 149;        // u8, non-zero: index-to-Unicode results pass the ranges
}  // namespace rt

// Conversion kinds, once: the number a map entry or handle carries, its id,
// the label "kvxlog map dump" shows (null for the kinds no map file holds),
// the destination's unit in bytes (ccConvert counts its size in them), the
// growth bound num/den of the longest result per input byte (rounded up),
// and whether its handle data is built from a record (a structured block,
// not a copied table).
//      number id              label          unit num den record
#define KVX_CC_KINDS(X)                                               \
  X(1,  Table,         "table",       1, 1, 1, false)                 \
  X(2,  None,          nullptr,       1, 1, 1, false)                 \
  X(3,  SjisToEuc,     "sjis>euc",    1, 2, 1, false)                 \
  X(4,  EucToSjis,     "euc>sjis",    1, 1, 1, false)                 \
  X(5,  ToService,     nullptr,       1, 2, 1, false)                 \
  X(6,  FromService,   nullptr,       1, 3, 2, false)                 \
  X(7,  TwoStep,       nullptr,       1, 1, 1, true)                  \
  X(17, DbcsToUtf8,    "dbcs>utf8",   1, 3, 1, true)                  \
  X(18, Utf8ToDbcs,    "utf8>dbcs",   1, 2, 1, true)                  \
  X(19, SbcsToUtf8,    "sbcs>utf8",   1, 3, 1, true)                  \
  X(20, Utf8ToSbcs,    "utf8>sbcs",   1, 1, 1, true)                  \
  X(21, Utf16ToUtf8,   "utf16>utf8",  1, 3, 2, false)                 \
  X(22, Utf8ToUtf16,   "utf8>utf16",  2, 2, 1, false)                 \
  X(23, Utf16ToUtf8B,  "utf16>utf8",  1, 3, 2, false)                 \
  X(24, Utf8ToUtf16B,  "utf8>utf16",  2, 2, 1, false)                 \
  X(25, Utf32ToUtf8,   "utf32>utf8",  1, 1, 1, false)                 \
  X(26, Utf8ToUtf32,   "utf8>utf32",  4, 4, 1, false)                 \
  X(27, Utf16ToUtf32,  "utf16>utf32", 1, 2, 1, false)                 \
  X(28, Utf32ToUtf16,  "utf32>utf16", 1, 1, 1, false)                 \
  X(29, DbcsToUtf16,   "dbcs>utf16",  2, 2, 1, true)                  \
  X(30, Utf16ToDbcs,   "utf16>dbcs",  1, 1, 1, true)                  \
  X(50, Utf8ToDbcsB,   "utf8>dbcs",   1, 1, 1, true)                  \
  X(51, SbcsToUtf8B,   "sbcs>utf8",   1, 2, 1, true)                  \
  X(81, DbcsToUtf8B,   "dbcs>utf8",   1, 3, 1, true)                  \
  X(89, DbcsToUtf8C,   "dbcs>utf8",   1, 4, 1, true)

enum Kind : uint16_t {
#define KVX_CC_KIND_ENUM(n, id, label, unit, num, den, record) kKind##id = n,
  KVX_CC_KINDS(KVX_CC_KIND_ENUM)
#undef KVX_CC_KIND_ENUM
};

struct KindInfo {
  uint16_t number;
  const char *label;   // null: no map file holds the kind
  uint8_t unit;        // bytes in one unit of the destination
  uint8_t growNum, growDen;
  bool record;
};

inline constexpr KindInfo kKindInfo[] = {
#define KVX_CC_KIND_INFO(n, id, label, unit, num, den, record) {n, label, unit, num, den, record},
    KVX_CC_KINDS(KVX_CC_KIND_INFO)
#undef KVX_CC_KIND_INFO
};

// The row of a kind number, or null when it is none of the list's.
inline constexpr const KindInfo *kindInfo(uint32_t kind) {
  for (const KindInfo &k : kKindInfo)
    if (k.number == kind) return &k;
  return nullptr;
}

// Byte-order bits of a kind word.
inline constexpr uint32_t kSrcBig = 0x80, kSrcLittle = 0x100, kDstBig = 0x200, kDstLittle = 0x400;
inline constexpr uint32_t kOrderBits = kSrcBig | kSrcLittle | kDstBig | kDstLittle;
inline constexpr uint32_t kTableKindFloor = 1600;   // a kind word this large is a kind-1 table

// Record kind codes 0x90..0xB1 (a record kind above 128) and the kind words
// they stand for.
inline constexpr uint16_t kRecordCodeFirst = 0x90, kRecordCodeLast = 0xB1;
inline constexpr uint16_t kRecordCodeWords[kRecordCodeLast - kRecordCodeFirst + 1] = {
    0x097, 0x218, 0x117, 0x418, 0x099, 0x21a, 0x119, 0x41a,   // 0x90..0x97
    0x09b, 0x21c, 0x11b, 0x41c, 0x21b, 0x09c, 0x41b, 0x11c,   // 0x98..0x9f
    0x29b, 0x29c, 0x49b, 0x31c, 0x31b, 0x49c, 0x51b, 0x51c,   // 0xa0..0xa7
    0x11e, 0x41d, 0x09e, 0x21d, 0x105, 0x406, 0x085, 0x206,   // 0xa8..0xaf
    0x185, 0x606,                                             // 0xb0..0xb1
};

}  // namespace kvx::mapfile
