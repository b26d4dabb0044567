// Double-byte conversions from a tiny range record: the index arithmetic, the
// run-coded Unicode lookup, character reading with the attribute record, the
// fallbacks (ASCII, the euro byte, the substitution code), byte order for
// UTF-16, and the builder's need for both directions.
#include <gtest/gtest.h>

#include "cc/cc_map.h"
#include "cc/cc_state.h"
#include "cc/cc_tables.h"
#include "cc_fixture.h"
#include "diag/msgids.h"

using namespace kvx;
using namespace kvx::test;
using Bytes = MapWriter::Bytes;
namespace rt = kvx::mapfile::rt;

namespace {
void put8(Bytes &t, uint32_t off, uint8_t v) { t[off] = v; }
void put16(Bytes &t, uint32_t off, uint16_t v) {
  t[off] = static_cast<uint8_t>(v);
  t[off + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(Bytes &t, uint32_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) t[off + i] = static_cast<uint8_t>(v >> (8 * i));
}
Bytes le16(const std::vector<uint16_t> &v) {
  Bytes b;
  for (uint16_t u : v) b.insert(b.end(), {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8)});
  return b;
}

// Lead bytes 0x81..0x82, trails 0x40..0x7E and 0x80..0xFC (188 per lead).
Bytes sjisLikeTable() {
  Bytes t(mf::kRangeTableSize, 0);
  put16(t, rt::kCodeOfIndex0, 0xFFFF);
  put16(t, rt::kIndexBase, 0);
  put16(t, rt::kFirstBlockLast, 0xFFFE);
  put16(t, rt::kHoleSize, 0);
  put8(t, rt::kLeadLow, 0x81);
  put8(t, rt::kLead1High, 0x82);
  put8(t, rt::kLead2Low, 0xFF);   // empty
  put8(t, rt::kLead2High, 0x00);
  put8(t, rt::kTrailLow, 0x40);
  put8(t, rt::kTrail1High, 0x7E);
  put8(t, rt::kTrail2Low, 0x80);
  put8(t, rt::kTrail2High, 0xFC);
  put8(t, rt::kTrail3Low, 0xFF);  // empty
  put8(t, rt::kTrail3High, 0x00);
  put8(t, rt::kTrail2Adjust, 1);
  put8(t, rt::kTrailsPerLead, 188);
  return t;
}

// The map of a code page "DB": 0x8140 U+4E00, 0x8141 U+4E01, 0x8142 a
// surrogate value, 0x8240 U+3042; substitution code 0x817F.
// longLead: byte 0xFE announces two trailing bytes, a code page the
// converters' precomputed tables do not cover, so every character takes the
// general lookups.
MapWriter dbMap(const std::string &name, uint8_t pivotKind29 = mf::kKindDbcsToUtf16, bool longLead = false) {
  MapWriter w;
  size_t range = w.pair(name, "UTF-8", mf::kKindDbcsToUtf8, MapWriter::pairRecord(mf::kKindDbcsToUtf8, {}));
  w.pair("UTF-8", name, mf::kKindUtf8ToDbcs);
  w.pair(name, "UTF-16", pivotKind29);
  w.pair("UTF-16", name, mf::kKindUtf16ToDbcs);
  std::vector<uint8_t> lengths(256, 0);
  lengths[0x81] = lengths[0x82] = 1;
  if (longLead) lengths[0xFE] = 2;
  w.attributes(name, mf::kAttrMultiByte, MapWriter::attrRecord(lengths));

  std::vector<uint16_t> i2u(200, 0xFFFF);
  i2u[1] = 0x4E00;
  i2u[2] = 0x4E01;
  i2u[3] = 0xD800;
  i2u[189] = 0x3042;
  // Unicode 0x3042..0x4E01 in pages of 256; chains of (value, distance).
  std::vector<uint16_t> data = {0xFFFF, 0x7FFF, 0xFFFF,                     // empty page
                                189,    0x7FFF, 0xFFFF,                     // page 0: U+3042 at 0
                                0xFFFF, 0xBE,   1,      1, 2, 0x7FFF, 0xFFFF};  // page 0x1D: 0xBE, 0xBF
  std::vector<uint16_t> pages(0x1E, 0);
  pages[0] = 3;
  pages[0x1D] = 6;
  uint32_t i2uAt = w.tail(le16(i2u)), pagesAt = w.tail(le16(pages)), dataAt = w.tail(le16(data));
  Bytes t = sjisLikeTable();
  put16(t, rt::kIndexToUnicodeCount, static_cast<uint16_t>(i2u.size()));
  put16(t, rt::kPagesCount, static_cast<uint16_t>(pages.size()));
  put16(t, rt::kDataCount, static_cast<uint16_t>(data.size()));
  put32(t, rt::kIndexToUnicodePos, i2uAt - 6);
  put32(t, rt::kPagesPos, pagesAt - 6);
  put32(t, rt::kDataPos, dataAt - 6);
  put16(t, rt::kUnicodeLow, 0x3042);
  put16(t, rt::kUnicodeHigh, 0x4E01);
  put8(t, rt::kPageShift, 8);
  put16(t, rt::kPositionMask, 0xFF);
  put16(t, rt::kStepMask, 0);
  put8(t, rt::kValueShift, 0);
  put16(t, rt::kSubstitution, 0x817F);
  std::copy(t.begin(), t.end(), w.record(range).begin() + mf::kRangeTables);
  return w;
}

class Dbcs : public CcTest {};

std::string run(Conversion *h, const std::string &src, uint32_t dstSize, int16_t expect) {
  int16_t r;
  uint32_t n;
  std::string out = convert(h, src, dstSize, &r, &n);
  EXPECT_EQ(r, expect) << src;
  return out;
}
}  // namespace

TEST(RangeTable, CodeAndIndexArithmetic) {
  Bytes file = sjisLikeTable();
  put8(file, rt::kLead1High, 0x9F);
  RangeTable t;
  ccRangeFromFile(&t, file.data());
  struct Case {
    uint16_t code, index;
  };
  for (Case c : {Case{0x8140, 1}, Case{0x8180, 64}, Case{0x8240, 189}, Case{0x817E, 63}, Case{0x81FC, 188}}) {
    EXPECT_EQ(ccCodeToIndex(&t, c.code), c.index) << std::hex << c.code;
    EXPECT_EQ(ccIndexToCode(&t, c.index), c.code) << c.index;
  }
  for (uint16_t bad : {0x8040, 0xA040, 0x817F, 0x81FD, 0x813F, 0x0041})
    EXPECT_EQ(ccCodeToIndex(&t, bad), kCcNone) << std::hex << bad;
  put8(file, rt::kTrailsPerLead, 0);   // a table without trail bytes maps no index
  ccRangeFromFile(&t, file.data());
  EXPECT_EQ(ccIndexToCode(&t, 5), kCcNone);
}

// With the precomputed tables and without them (longLead), alike.
TEST_F(Dbcs, ToAndFromUtf8) {
  for (bool longLead : {false, true}) {
    SCOPED_TRACE(longLead ? "general lookups" : "precomputed tables");
    SetUp();
    useMap(dbMap("DB", mf::kKindDbcsToUtf16, longLead).bytes());
    Conversion *to = open("db", "utf-8"), *from = open("UTF-8", "DB");
    ASSERT_NE(to, nullptr);
    ASSERT_NE(from, nullptr);
    EXPECT_EQ(ccConversionKind(to), 17);
    EXPECT_EQ(ccConversionKind(from), 18);
    EXPECT_EQ(run(to, "a\x81\x40\x81\x41\x82\x40z", 32, kCcOk), "a\xE4\xB8\x80\xE4\xB8\x81\xE3\x81\x82z");
    EXPECT_EQ(run(from, "a\xE4\xB8\x80\xE4\xB8\x81\xE3\x81\x82z", 32, kCcOk), "a\x81\x40\x81\x41\x82\x40z");
    EXPECT_EQ(run(to, "\x81\x43", 32, kCcReplaced), "\xEF\xBF\xBD");          // unmapped code
    EXPECT_EQ(run(to, "ab\x81", 32, kCcReplaced), "ab\xEF\xBF\xBD");          // lone lead byte at the end
    EXPECT_EQ(run(to, std::string("\x81\0a", 3), 32, kCcReplaced), std::string("\xEF\xBF\xBD\0a", 5));
    EXPECT_EQ(run(to, "\x81\x42" "ab", 32, kCcSurrogate), "");                   // surrogate value: stop, nothing counted
    EXPECT_EQ(run(to, "a\x81\x40", 3, kCcTooSmall), "");
    EXPECT_EQ(run(from, "\xE4\xB8\x82!\xC3\xA9", 32, kCcReplaced), "\x81\x7F!\x81\x7F");   // substitution, goes on
    EXPECT_EQ(run(from, "a\xE4\xB8", 32, kCcInvalid), "a");
    EXPECT_EQ(run(from, "ab\xE4\xB8\x80", 3, kCcTooSmall), "ab\x81");
    EXPECT_EQ(run(from, std::string("\0a", 2), 4, kCcOk), std::string("\0a", 2));
    EXPECT_TRUE(messageLog().numbers.empty());
  }
}

TEST_F(Dbcs, Utf16Pivot) {
  useMap(dbMap("DB", 0xab).bytes());   // double-byte to UTF-16 big-endian
  Conversion *to = open("DB", "UTF-16"), *from = open("UTF-16", "DB");
  ASSERT_NE(to, nullptr);
  ASSERT_NE(from, nullptr);
  EXPECT_EQ(ccConversionKind(to), 29);
  EXPECT_EQ(ccConversionKind(from), 30);
  EXPECT_EQ(run(to, "a\x81\x40", 8, kCcOk), std::string("\0a\x4E\x00", 4));
  EXPECT_EQ(run(to, "abc", 5, kCcTooSmall), std::string("\0a\0b", 4));   // dstSize counts bytes
  EXPECT_EQ(run(from, std::string("a\0\x00\x4E\x01\xD8", 6), 8, kCcReplaced), "a\x81\x40\x81\x7F");
  EXPECT_EQ(run(from, std::string("a\0b\0", 4), 1, kCcTooSmall), "a");
}

TEST_F(Dbcs, EuroByteOfCp936) {
  useMap(dbMap("CP936").bytes());
  Conversion *to = open("CP936", "UTF-8"), *from = open("UTF-8", "cp936");
  EXPECT_EQ(run(to, "\x80", 8, kCcOk), "\xE2\x82\xAC");
  EXPECT_EQ(run(from, "\xE2\x82\xAC", 8, kCcOk), "\x80");
}

TEST_F(Dbcs, SingleByteWhenNotMultiByte) {
  MapWriter w = dbMap("DB");
  MapWriter plain;
  useMap(w.bytes());
  ccMapEnsureLoaded();
  for (uint32_t i = 0; i < g_cc.map.count; ++i)   // the attribute record loses its multi-byte flag
    if (g_cc.map.entries[i].type == mf::kTypeAttributes) g_cc.map.entries[i].kind = 0;
  Conversion *to = open("DB", "UTF-8");
  EXPECT_EQ(run(to, "\x81\x40", 16, kCcReplaced), "\xEF\xBF\xBD@");
}

TEST_F(Dbcs, BothDirectionsAndArraysNeeded) {
  MapWriter w;
  w.pair("DB", "UTF-8", mf::kKindDbcsToUtf8, MapWriter::pairRecord(mf::kKindDbcsToUtf8, {}));
  w.attributes("DB", mf::kAttrMultiByte, MapWriter::attrRecord({}));
  useMap(w.bytes());
  open("DB", "UTF-8", 0, 1);
  EXPECT_EQ(messageLog().numbers, std::vector<int>({kMsgCcNoConversion}));   // UTF-8 -> DB is missing

  SetUp();
  MapWriter cut = dbMap("DB");
  Bytes file = cut.bytes();
  file.resize(file.size() - 4);   // the data array runs past the end of the file
  useMap(file);
  open("DB", "UTF-8", 0, 1);
  EXPECT_EQ(messageLog().numbers, std::vector<int>({kMsgCcRangeUnreadable}));
}
