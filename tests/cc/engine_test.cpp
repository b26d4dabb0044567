// The engine without a map: kinds of handles, the copy of a null handle, the
// dispatch of ccConvert, the worst-case sizes, and the set-up answers that
// need no map (equal names, "UNDEFINED", names too long, the empty map).
#include <gtest/gtest.h>

#include "cc/cc_kinds.h"
#include "cc_fixture.h"
#include "diag/msgids.h"
#include "txt/txt.h"

using namespace kvx;
using namespace kvx::test;

namespace {
Conversion *handleOf(uint32_t kindWord, uint32_t size = 256) { return ccNewHandle(kindWord, size, kSrcCcread, __LINE__); }

class Engine : public CcTest {};
}  // namespace

TEST(CcNames, KindsAndRecordCodes) {
  EXPECT_EQ(ccConversionKind(nullptr), 2);
  struct Case {
    uint32_t word;
    uint16_t kind;
  };
  for (Case c : {Case{0x218, 24}, Case{1600, 1}, Case{0xFFFF, 1}, Case{1599, 63}, Case{0x80, 0}, Case{0x29b, 27}})
    EXPECT_EQ(ccConversionKind(handleOf(c.word, 4)), c.kind) << c.word;
  EXPECT_EQ(ccRecordKindWord(128), 0x80u);
  EXPECT_EQ(ccRecordKindWord(0x90), 0x097u);
  EXPECT_EQ(ccRecordKindWord(0xa9), 0x41du);
  EXPECT_EQ(ccRecordKindWord(0xb1), 0x606u);
  EXPECT_EQ(ccRecordKindWord(0xb2), 0xb2u);   // no translation
  for (const char *n : {"UTF-8", "utf-16le", "UTF-16BE", "UCS2", "UTF-32"}) EXPECT_TRUE(ccIsUnicodeForm(n)) << n;
  for (const char *n : {"ISO8859-1", "UTF16", "X-UTF-8", ""}) EXPECT_FALSE(ccIsUnicodeForm(n)) << n;
  EXPECT_EQ(ccPairHash("A", "B"), crc16(0, "A\x01" "B", 3));
  EXPECT_EQ(ccAttrHash("CP936"), crc16(0, "CP936\x02", 6));
}

TEST_F(Engine, NullHandleCopiesOrRefusesWhole) {
  char dst[16];
  std::memset(dst, 'x', sizeof dst);
  uint32_t out = 99;
  EXPECT_EQ(ccConvert(dst, 9, "0123456789", 10, nullptr, &out), kCcTooSmall);
  EXPECT_EQ(out, 0u);
  EXPECT_EQ(dst[0], 'x');
  EXPECT_EQ(ccConvert(dst, 10, "0123456789", 10, nullptr, &out), kCcOk);
  EXPECT_EQ(out, 10u);
  EXPECT_EQ(std::memcmp(dst, "0123456789", 10), 0);
  char overlap[8] = "abcdef";
  EXPECT_EQ(ccConvert(overlap + 1, 7, overlap, 6, nullptr, &out), kCcOk);
  EXPECT_STREQ(overlap, "aabcdef");
}

TEST_F(Engine, DispatchByKind) {
  uint32_t out = 99;
  char dst[16] = "zz";
  // Any kind with srcLen 0: nothing written.
  EXPECT_EQ(ccConvert(dst, 16, "", 0, handleOf(63), &out), kCcOk);
  EXPECT_EQ(out, 0u);
  EXPECT_EQ(dst[0], 'z');
  // A kind without converter: one NUL.
  EXPECT_EQ(ccConvert(dst, 16, "abc", 3, handleOf(63), &out), kCcOk);
  EXPECT_EQ(out, 0u);
  EXPECT_EQ(dst[0], 0);
  // Kind 1 in place.
  Conversion *t = handleOf(1);
  auto *table = reinterpret_cast<uint8_t *>(t);
  for (int b = 0; b < 256; ++b) table[b] = static_cast<uint8_t>(b ^ 0x20);
  char text[] = "Hello";
  EXPECT_EQ(ccConvert(text, 5, text, 5, t, &out), kCcOk);
  EXPECT_STREQ(text, "hELLO");
  EXPECT_EQ(ccConvert(dst, 4, text, 5, t, &out), kCcTooSmall);
  EXPECT_EQ(out, 0u);
  // The UTF-8 guard on every UTF-8 source.
  for (uint32_t k : {18u, 20u, 22u, 24u, 26u, 50u}) {
    std::memset(dst, 'q', sizeof dst);
    EXPECT_EQ(ccConvert(dst, 16, "\x80" "a", 2, handleOf(k), &out), kCcInvalid) << k;
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(dst[0], 'q');
  }
  // Kind 22 counts dstSize in 16-bit units; outLen in bytes.
  EXPECT_EQ(ccConvert(dst, 2, "ab", 2, handleOf(22), &out), kCcOk);
  EXPECT_EQ(out, 4u);
  EXPECT_EQ(std::memcmp(dst, "a\0b\0", 4), 0);
  // Big-endian target from the kind word, cleared afterwards.
  EXPECT_EQ(ccConvert(dst, 16, "ab", 2, handleOf(0x418 | 0x200), &out), kCcOk);
  EXPECT_EQ(std::memcmp(dst, "\0a\0b", 4), 0);
  EXPECT_EQ(ccConvert(dst, 16, "a", 1, handleOf(22), &out), kCcOk);
  EXPECT_EQ(std::memcmp(dst, "a\0", 2), 0);
  // Kind 27: outLen rounded down to whole 32-bit units.
  EXPECT_EQ(ccConvert(dst, 16, "a\0b\0c", 5, handleOf(27), &out), kCcOk);
  EXPECT_EQ(out, 8u);
  // Kinds 5 and 6 without the external service: nothing written.
  EXPECT_EQ(ccConvert(dst, 16, "abc", 3, handleOf(0x105, sizeof(void *)), &out), kCcOk);
  EXPECT_EQ(out, 0u);
}

TEST_F(Engine, MaxConvertedSize) {
  struct Case {
    uint32_t n, word, cap, want;
  };
  const Case cases[] = {
      {100, 21, 1000, 150}, {100, 19, 250, 249}, {101, 1, 1000, 101}, {100, 0x097, 1000, 150},
      {100, 26, 1000, 400}, {100, 3, 1000, 200}, {100, 63, 1000, 100}, {100, 17, 300, 299},
      {0x60000000, 17, 0xFFFFFFFF, 0xFFFFFFFE},
  };
  for (const Case &c : cases) EXPECT_EQ(ccMaxConvertedSize(c.n, handleOf(c.word, 4), c.cap), c.want) << c.word;
  EXPECT_EQ(ccMaxConvertedSize(100, nullptr, 1000), 100u);
  EXPECT_EQ(ccMaxConvertedSize(100, reinterpret_cast<Conversion *>(UINTPTR_MAX), 1000), 300u);
  // Two steps: the first step's kind decides, a table step defers to the other.
  auto twoStep = [](uint32_t k1, uint32_t k2) {
    Conversion *node = handleOf(7, 2 * sizeof(void *));
    Conversion *steps[2] = {handleOf(k1, 256), handleOf(k2, 256)};
    std::memcpy(node, steps, sizeof steps);
    return ccMaxConvertedSize(100, node, 100000);
  };
  EXPECT_EQ(twoStep(1, 21), 150u);
  EXPECT_EQ(twoStep(21, 1), 150u);
  EXPECT_EQ(twoStep(19, 22), 200u);
  EXPECT_EQ(twoStep(17, 26), 400u);
  EXPECT_EQ(twoStep(51, 20), 100u);
  EXPECT_EQ(twoStep(89, 20), 400u);
  EXPECT_EQ(twoStep(21, 20), 100u);
}

TEST_F(Engine, NoConversionNeeded) {
  useMapPath(dir + "/absent/convmap.cp");
  for (auto [from, to] : {std::pair{"ibm850", "IBM850"}, {"iso8859-1", "ISO8859-1"}, {"x", "undefined"},
                          {"Undefined", "UTF-8"}}) {
    Conversion *h = open(from, to);
    EXPECT_EQ(h, nullptr) << from;
  }
  EXPECT_TRUE(messageLog().numbers.empty());
}

TEST_F(Engine, NameLengthLimit) {
  const char *n20 = "ABCDEFGHIJKLMNOPQRST", *n21 = "ABCDEFGHIJKLMNOPQRSTU";
  open(n21, "UTF-8", 0x2, 1);
  open("UTF-8", n21, 0x2, 1);
  EXPECT_EQ(messageLog().count(kMsgCcNoConversion), 2);
  messageLog().numbers.clear();
  open(n20, "UTF-8", 0x2, 1);   // accepted, then not found: quiet
  EXPECT_TRUE(messageLog().numbers.empty());
}

TEST_F(Engine, EmptyMapHasNoConversion) {
  open("UTF-8", "ISO8859-1", 0, 1);
  EXPECT_EQ(messageLog().numbers, std::vector<int>({kMsgCcNoConversion}));
  messageLog().numbers.clear();
  open("UTF-8", "ISO8859-1", 0x2, 1);
  open("utf-16", "cp1252", 0x3, 1);
  EXPECT_TRUE(messageLog().numbers.empty());
}
