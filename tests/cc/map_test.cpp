// Set-up from a conversion map written by the test: the map loader with its
// refusals, kind-1 tables, single-byte <-> UTF-8 tables and their inverse,
// availability, attribute records, two-step conversions and the caches.
#include <gtest/gtest.h>

#include "cc/cc_map.h"
#include "cc/cc_state.h"
#include "cc_fixture.h"
#include "diag/msgids.h"

using namespace kvx;
using namespace kvx::test;
using Bytes = MapWriter::Bytes;

namespace {
class Map : public CcTest {
 protected:
  // Latin-1 both ways, a kind-1 table to an upper-casing code page, UTF-16 <-> UTF-8.
  MapWriter latinMap(const std::vector<uint16_t> &values) {
    MapWriter w;
    w.pair("iso8859-1", "utf-8", mf::kKindSbcsToUtf8, MapWriter::sbcsRecord(values));
    w.pair("UTF-8", "ISO8859-1", mf::kKindUtf8ToSbcs);
    Bytes table(256);
    for (int b = 0; b < 256; ++b) table[b] = static_cast<uint8_t>(b >= 'a' && b <= 'z' ? b - 32 : b);
    w.pair("ISO8859-1", "UPPER", mf::kKindTable, MapWriter::pairRecord(1, table), 0);
    w.pair("UTF-16", "UTF-8", mf::kKindUtf16ToUtf8);
    w.pair("UTF-8", "UTF-16", mf::kKindUtf8ToUtf16);
    return w;
  }
};

std::string run(Conversion *h, const std::string &src, uint32_t dstSize, int16_t expect, uint32_t *outLen = nullptr) {
  int16_t r;
  uint32_t n;
  std::string out = convert(h, src, dstSize, &r, &n);
  EXPECT_EQ(r, expect) << src;
  if (outLen) *outLen = n;
  return out;
}
}  // namespace

TEST_F(Map, KindOneTableAndAvailability) {
  useMap(latinMap(latin1()).bytes());
  Conversion *h = open("iso8859-1", "upper");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(ccConversionKind(h), 1);
  EXPECT_EQ(run(h, "abc", 3, kCcOk), "ABC");
  EXPECT_EQ(open("ISO8859-1", "UPPER"), h);   // from the cache
}

TEST_F(Map, NotAvailableUnderFlagOne) {
  useMap(latinMap(latin1()).bytes());
  open("ISO8859-1", "UPPER", 0x1, 2);
  EXPECT_EQ(messageLog().numbers, std::vector<int>({kMsgCcNotAvailable}));
  open("ISO8859-1", "UPPER", 0x3, 2);
  EXPECT_EQ(messageLog().numbers.size(), 1u);
  Conversion *h = open("ISO8859-1", "UPPER");
  EXPECT_EQ(open("ISO8859-1", "UPPER", 0x1), h);   // once set up, the cache answers first
}

TEST_F(Map, SingleByteToUtf8AndBack) {
  useMap(latinMap(latin1()).bytes());
  Conversion *to = open("ISO8859-1", "UTF-8"), *back = open("utf-8", "iso8859-1");
  ASSERT_NE(to, nullptr);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(ccConversionKind(to), 19);
  EXPECT_EQ(ccConversionKind(back), 20);
  uint32_t n;
  EXPECT_EQ(run(to, "abc", 4, kCcOk, &n), "abc");
  EXPECT_EQ(run(to, "caf\xE9", 8, kCcOk), "caf\xC3\xA9");
  EXPECT_EQ(run(back, "caf\xC3\xA9", 8, kCcOk), "caf\xE9");
  EXPECT_EQ(run(back, "\xE2\x82\xAC!", 8, kCcReplaced), "?!");     // no euro in Latin-1
  EXPECT_EQ(run(back, "\xF0\x9F\x98\x80" "a", 8, kCcOk), "?a");    // four-byte form: "?" and skipped
  EXPECT_EQ(run(back, "a\xC3", 8, kCcInvalid), "a");
  EXPECT_EQ(run(back, "abc", 2, kCcTooSmall), "ab");
  EXPECT_EQ(open("UTF-8", "ISO8859-1"), back);
  EXPECT_TRUE(messageLog().numbers.empty());
}

// The inverse tables of three-byte sequences are keyed by the second and third
// bytes only: a sequence that shares them with the euro's (E2 82 AC) but is
// another character, or no character, must not come out as the euro byte.
TEST_F(Map, ThreeByteSequenceMustBeTheBytesOwn) {
  auto values = latin1();
  values[0xA4] = 0x20AC;
  useMap(latinMap(values).bytes());
  Conversion *back = open("UTF-8", "ISO8859-1");
  struct Case {
    const char *src;
    const char *out;
    int16_t result;
  } cases[] = {
      {"\xE2\x82\xAC", "\xA4", kCcOk},          // U+20AC itself
      {"a\xEF\x82\xAC" "b", "a?b", kCcReplaced},  // U+F0AC: same second and third bytes
      {"a\xE3\x82\xAC", "a?", kCcReplaced},      // U+30AC
      {"\xE2\x82\x2C", "?", kCcReplaced},        // a third byte that only matches in its low bits
      {"\xC3\xA9\x82\xAC", "\xE9?", kCcReplaced},  // two trailing bytes with no first byte
      {"\xE2" "a\x82\xAC", "a?", kCcReplaced},   // the first byte cut off by another character
  };
  for (const Case &c : cases) EXPECT_EQ(run(back, c.src, 16, c.result), c.out) << c.src;
}

TEST_F(Map, SingleByteOverflowFill) {
  auto values = latin1();
  values[0x80] = 0x20AC;
  useMap(latinMap(values).bytes());
  Conversion *h = open("ISO8859-1", "UTF-8");
  struct Case {
    std::string src;
    uint32_t dstSize;
    int16_t result;
    std::string dst;
    uint32_t outLen;
  };
  const Case cases[] = {
      {"abc", 4, kCcOk, "abc", 3},
      {"\xE9", 1, kCcTooSmall, std::string(1, '\0'), 1},
      {std::string("ab\0", 3), 3, kCcOk, std::string("ab\0", 3), 3},
      {std::string("ab\0", 3), 2, kCcTooSmall, std::string("a\0", 2), 2},
      {std::string("\xE9\0", 2), 3, kCcOk, std::string("\xC3\xA9\0", 3), 3},
      {std::string("\xE9\0", 2), 2, kCcTooSmall, std::string(" \0", 2), 2},   // the sequence would leave no room for the NUL
      {"a\x80", 3, kCcTooSmall, std::string("a \0", 3), 3},   // blank-padded up to the NUL
      {"\x80", 3, kCcOk, "\xE2\x82\xAC", 3},
  };
  for (const Case &c : cases) {
    std::string dst(c.dstSize + 4, '\xEE');
    uint32_t n = 0;
    int16_t r = ccConvert(dst.data(), c.dstSize, c.src.data(), static_cast<uint32_t>(c.src.size()), h, &n);
    EXPECT_EQ(r, c.result) << c.src;
    EXPECT_EQ(n, c.outLen) << c.src;
    EXPECT_EQ(dst.substr(0, c.outLen), c.dst) << c.src;
    EXPECT_EQ(dst[c.dstSize], '\xEE') << "wrote past dstSize";
  }
  uint32_t n = 7;
  char one = 'x';
  EXPECT_EQ(ccConvert(&one, 0, "a", 1, h, &n), kCcTooSmall);   // no room even for the NUL
  EXPECT_EQ(one, 'x');
}

// Long texts take the unchecked loop until the last few bytes of room: every
// destination size gives what the character-by-character rules give.
TEST_F(Map, SingleByteOverflowAtEveryDestinationSize) {
  auto values = latin1();
  values[0x80] = 0x20AC;
  useMap(latinMap(values).bytes());
  Conversion *h = open("ISO8859-1", "UTF-8");
  auto model = [](const std::string &src, uint32_t dstSize, uint32_t *outLen, int16_t *result) {
    *result = kCcOk;
    std::string d(dstSize, '\xEE');
    int64_t room = dstSize;
    uint32_t pos = 0;
    bool last0 = src.back() == 0, over = false;
    for (size_t i = 0; i < src.size() && !over; ++i) {
      uint8_t b = static_cast<uint8_t>(src[i]);
      std::string seq = b == 0x80 ? "\xE2\x82\xAC" : b >= 0x80 ? std::string{char(0xC0 | b >> 6), char(0x80 | (b & 0x3F))}
                                                          : std::string(1, char(b));
      if (room <= 0 || room - static_cast<int64_t>(seq.size()) < 0 ||
          (seq.size() > 1 && room == static_cast<int64_t>(seq.size()) && last0 && i + 1 < src.size())) {
        over = true;
        break;
      }
      room -= static_cast<int64_t>(seq.size());
      for (char c : seq) d[pos++] = c;
    }
    if (!over && (!last0 || (pos > 0 && d[pos - 1] == 0))) {
      *outLen = pos;
      return d.substr(0, pos);
    }
    for (uint32_t k = pos; k + 1 < dstSize; ++k) d[k] = ' ';
    d[dstSize - 1] = 0;
    *outLen = dstSize;
    *result = kCcTooSmall;
    return d;
  };
  for (std::string src : {std::string("Gr\xFC\xDF" "e aus K\xF6ln, na\xEFve caf\xE9 \x80 und so weiter!"),
                          std::string("plain ascii text that is long enough\0", 38), std::string("\x80\x80\x80\x80\x80\x80\0", 7)}) {
    for (uint32_t size = 1; size < 3 * src.size() + 4; ++size) {
      std::string dst(size + 1, '\xEE');
      uint32_t n = 0, want = 0;
      int16_t r = ccConvert(dst.data(), size, src.data(), static_cast<uint32_t>(src.size()), h, &n);
      int16_t wantResult;
      std::string expect = model(src, size, &want, &wantResult);
      EXPECT_EQ(r, wantResult) << "size " << size;
      EXPECT_EQ(n, want) << "size " << size;
      EXPECT_EQ(dst.substr(0, n), expect) << "size " << size;
      EXPECT_EQ(dst[size], '\xEE') << "wrote past dstSize " << size;
    }
  }
}

TEST_F(Map, DuplicateKeysAreRefused) {
  struct Case {
    const char *what;
    int byte;
    uint16_t value;
  };
  for (Case c : {Case{"same value as 0x41", 0x80, 0x41}, Case{"differs in the first of three bytes", 0x81, 0x30AC}}) {
    SetUp();
    auto values = latin1();
    values[0x7F] = 0x20AC;
    values[c.byte] = c.value;
    useMap(latinMap(values).bytes());
    open("ISO8859-1", "UTF-8", 0, 1);
    EXPECT_EQ(messageLog().numbers, std::vector<int>({kMsgCcDuplicateKey})) << c.what;
    TearDown();
  }
  SetUp();   // U+0000 twice is no conflict, a surrogate becomes "?"
  auto values = latin1();
  values[0x3F] = 0;
  values[0x80] = 0xD800;
  useMap(latinMap(values).bytes());
  Conversion *h = open("ISO8859-1", "UTF-8");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(run(h, "\x80", 4, kCcOk), "?");
  EXPECT_EQ(run(open("UTF-8", "ISO8859-1"), "?", 4, kCcOk), "\x80");
}

TEST_F(Map, ReverseEntryIsNeeded) {
  MapWriter w;
  w.pair("ISO8859-1", "UTF-8", mf::kKindSbcsToUtf8, MapWriter::sbcsRecord(latin1()));
  useMap(w.bytes());
  open("ISO8859-1", "UTF-8", 0, 1);
  EXPECT_EQ(messageLog().numbers, std::vector<int>({kMsgCcNoConversion}));
}

TEST_F(Map, TwoSteps) {
  MapWriter w = latinMap(latin1());
  Bytes table(256);
  for (int b = 0; b < 256; ++b) table[b] = static_cast<uint8_t>(b == 'e' ? '3' : b);
  w.pair("UPPER", "LEET", mf::kKindTable, MapWriter::pairRecord(1, table));
  useMap(w.bytes());
  Conversion *h = open("UTF-16", "ISO8859-1");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(ccConversionKind(h), 7);
  EXPECT_EQ(run(h, std::string("c\0\xE9\0", 4), 8, kCcOk), "c\xE9");
  EXPECT_EQ(open("utf-16", "iso8859-1"), h);
  // A replacement in the first step alone is not reported.
  Conversion *u = open("UTF-8", "UPPER");
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(run(u, "a\xE2\x82\xAC", 8, kCcOk), "A?");
  // The second step's result is the result.
  EXPECT_EQ(run(u, "abcdef", 3, kCcTooSmall), "");
  // An intermediate buffer above 32767 bytes comes from the system; without it, 6058 and 1.
  std::string wide;
  for (int i = 0; i < 12000; ++i) wide += std::string("e\0", 2);
  EXPECT_TRUE(run(h, wide, 12000, kCcOk) == std::string(12000, 'e'));
  fake.failAllocAt(1);
  uint32_t n = 99;
  EXPECT_TRUE(run(h, wide, 12000, kCcTwoStepFailed, &n).empty());
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(messageLog().numbers, std::vector<int>({kMsgCcNoMemory}));
  messageLog().numbers.clear();
  fake.failAllocAt(0);
  // Neither side a Unicode form: no two steps.
  open("ISO8859-1", "LEET", 0x2, 1);
  EXPECT_TRUE(messageLog().numbers.empty());
}

// A conversion as the steps the tool runs: the map's pair whole, a two-step
// pair as its steps (a replacement in the first is seen), a pair the map
// does not join through UTF-8, and neither way quietly refused.
TEST_F(Map, StepsThroughUtf8) {
  MapWriter w = latinMap(latin1());
  useMap(w.bytes());
  CcSteps steps;
  ASSERT_EQ(ccOpenSteps("iso8859-1", "upper", kCcOpenQuiet, &steps), 0);
  ASSERT_EQ(steps.count, 1);
  EXPECT_EQ(steps.step[0], open("ISO8859-1", "UPPER"));

  ASSERT_EQ(ccOpenSteps("UTF-8", "UPPER", kCcOpenQuiet, &steps), 0);
  ASSERT_EQ(steps.count, 2);
  EXPECT_EQ(steps.step[0], open("UTF-8", "ISO8859-1"));
  EXPECT_EQ(run(steps.step[0], "a\xE2\x82\xAC", 8, kCcReplaced), "a?");
  EXPECT_EQ(steps.step[1], open("ISO8859-1", "UPPER"));

  // No pair and no two steps of the map's own from UTF-16 to UPPER: through UTF-8.
  ASSERT_EQ(ccOpenSteps("UTF-16", "UPPER", kCcOpenQuiet, &steps), 0);
  ASSERT_EQ(steps.count, 3);
  EXPECT_EQ(steps.step[0], open("UTF-16", "UTF-8"));
  EXPECT_EQ(steps.step[2], open("ISO8859-1", "UPPER"));

  ASSERT_EQ(ccOpenSteps("UTF-8", "UTF-8", kCcOpenQuiet, &steps), 0);  // nothing to convert: a copy
  ASSERT_EQ(steps.count, 1);
  EXPECT_EQ(steps.step[0], nullptr);

  messageLog().numbers.clear();
  EXPECT_EQ(ccOpenSteps("UPPER", "ISO8859-1", kCcOpenQuiet, &steps), 1);
  EXPECT_EQ(ccOpenSteps("NO-SUCH", "UTF-8", kCcOpenQuiet, &steps), 1);
  EXPECT_TRUE(messageLog().numbers.empty());
  EXPECT_EQ(ccOpenSteps("NO-SUCH", "UTF-8", 0, &steps), 1);
  EXPECT_TRUE(messageLog().has(kMsgCcNoConversion));
}

TEST_F(Map, RecordKindCodesAndUnlistedKinds) {
  MapWriter w;
  w.pair("UTF-16BE", "UTF-8", 0x90);   // no record: the entry's kind, translated
  w.pair("UTF-8", "UTF-16LE", 2, MapWriter::pairRecord(0x93, {}));
  w.pair("SHIFT-JIS", "EUCJIS", 0, MapWriter::pairRecord(3, {}));
  w.pair("A", "B", 0, MapWriter::pairRecord(0x87, {1, 2, 3, 4}));   // a two-step kind cannot come from a file
  w.pair("A", "C", 0, MapWriter::pairRecord(1, {'x'}));              // short table: the rest maps to 0
  useMap(w.bytes());
  Conversion *be = open("UTF-16BE", "UTF-8");
  EXPECT_EQ(ccConversionKind(be), 23);
  EXPECT_EQ(run(be, std::string("\0A\0b", 4), 8, kCcOk), "Ab");
  Conversion *le = open("UTF-8", "UTF-16LE");
  EXPECT_EQ(ccConversionKind(le), 24);
  EXPECT_EQ(run(le, "A", 2, kCcOk), std::string("A\0", 2));
  EXPECT_EQ(ccConversionKind(open("SHIFT-JIS", "EUCJIS")), 3);
  open("A", "B", 0, 1);
  EXPECT_EQ(messageLog().numbers, std::vector<int>({kMsgCcRecordUnreadable}));
  EXPECT_EQ(run(open("A", "C"), std::string("\0\1", 2), 4, kCcOk), std::string("x\0", 2));
}

TEST_F(Map, LoaderRefusals) {
  struct Case {
    const char *what;
    Bytes file;
  };
  MapWriter good = latinMap(latin1());
  Bytes badMagic = good.bytes("4243");
  Bytes badVersion = good.bytes("4242", 6);
  Bytes cut = good.bytes();
  cut.resize(mf::kHeaderSize + 100);
  MapWriter noRecord;
  noRecord.attributes("X", 0, {});
  const Case cases[] = {{"magic", badMagic}, {"version", badVersion}, {"index cut short", cut},
                        {"attribute entry without record", noRecord.bytes()}, {"empty file", {}}};
  for (const Case &c : cases) {
    SetUp();
    useMap(c.file);
    open("ISO8859-1", "UTF-8", 0, 1);
    EXPECT_EQ(messageLog().numbers, std::vector<int>({kMsgCcMapCorrupt, kMsgCcNoConversion})) << c.what;
    EXPECT_EQ(g_cc.map.name, nullptr);
    open("ISO8859-1", "UTF-8", 0x2, 1);   // refused once, then the empty map
    EXPECT_EQ(messageLog().numbers.size(), 2u) << c.what;
    TearDown();
  }
  SetUp();
  useMapPath(tempDir() + "/none/convmap.cp");   // missing: the empty map, no complaint
  open("ISO8859-1", "UTF-8", 0, 1);
  EXPECT_EQ(messageLog().numbers, std::vector<int>({kMsgCcNoConversion}));
}

TEST_F(Map, UnreadableRecord) {
  MapWriter w;
  w.pair("ISO8859-1", "UTF-8", mf::kKindSbcsToUtf8, MapWriter::sbcsRecord(latin1()));
  w.pair("UTF-8", "ISO8859-1", mf::kKindUtf8ToSbcs);
  Bytes file = w.bytes();
  file.resize(file.size() - 10);   // the pair record is cut short
  useMap(file);
  open("ISO8859-1", "UTF-8", 0x2, 1);
  EXPECT_TRUE(messageLog().numbers.empty());
  open("ISO8859-1", "UTF-8", 0, 1);
  EXPECT_EQ(messageLog().numbers, std::vector<int>({kMsgCcRecordUnreadable}));
}

TEST_F(Map, AttributeRecords) {
  std::vector<uint8_t> lengths(256, 0);
  for (int b = 0x80; b <= 0xFE; ++b) lengths[b] = 1;
  MapWriter w;
  w.attributes("cp936", mf::kAttrMultiByte, MapWriter::attrRecord(lengths));
  w.attributes("GB2312", mf::kAttrMultiByte, MapWriter::attrRecord(lengths, 0x81));   // only the first 0x81 bytes
  w.attributes("BAD", 0, MapWriter::attrRecord(lengths, 300));
  useMap(w.bytes());
  ccMapEnsureLoaded();
  CodePageRecord *r = nullptr;
  ASSERT_EQ(ccLoadAttributes("Cp936", &r), 0);
  EXPECT_EQ(r->flags, mf::kAttrMultiByte | mf::kAttrEuro);
  EXPECT_EQ(r->lengths[0x81], 1);
  EXPECT_STREQ(std::string(r->name, 5).c_str(), "CP936");
  CodePageRecord *again = nullptr;
  ccLoadAttributes("CP936", &again);
  EXPECT_EQ(again, r);
  ASSERT_EQ(ccLoadAttributes("gb2312", &r), 0);
  EXPECT_EQ(r->flags, mf::kAttrMultiByte);
  EXPECT_EQ(r->lengths[0x80], 1);
  EXPECT_EQ(r->lengths[0x81], 0);
  EXPECT_EQ(ccLoadAttributes("BAD", &r), 1);
  EXPECT_EQ(ccLoadAttributes("KSC5601", &r), 1);
  EXPECT_EQ(ccLoadAttributes("ABCDEFGHIJKLMNOPQRSTU", &r), 1);
  EXPECT_EQ(messageLog().numbers, std::vector<int>({kMsgCodePageUnreadable, kMsgNoCodePage, kMsgNoCodePage}));
  EXPECT_FALSE(ccProcessIsMultiByte());   // the process code page stays the built-in one
  EXPECT_EQ(ccTrailBytes(0x81), 0);
}
