// Text utilities: the exact counts and results callers depend on.
#include <gtest/gtest.h>

#include <cstring>

#include "txt/txt.h"

using namespace kvx;

TEST(TxtCopy, CountsAndTermination) {
  char buf[8];
  std::memset(buf, 'x', sizeof buf);
  // The buffer is prefilled with 'x', so the comparison sees both the terminator at index 3 and
  // the untouched byte after it: the rest is not padded.
  EXPECT_EQ(txtCopyN(buf, "abcdef", 3), 3);
  EXPECT_EQ(std::memcmp(buf, "abc\0x", 5), 0);
  EXPECT_EQ(txtCopyN(buf, "ab", 5), 2);
  EXPECT_STREQ(buf, "ab");
  // A limit of 0 still writes the terminator; the 'q' makes that visible.
  buf[0] = 'q';
  EXPECT_EQ(txtCopyN(buf, "abc", 0), 0);
  EXPECT_EQ(buf[0], 0);

  std::memset(buf, 'x', sizeof buf);
  txtCopyNoTerm(buf, "abc", 2);
  EXPECT_EQ(std::memcmp(buf, "abx", 3), 0);

  char end[16];
  // The result points at the terminator just written, so calls chain without rescanning the text.
  char *p = txtCopyEnd(txtCopyEnd(end, "ab"), "cd");
  EXPECT_STREQ(end, "abcd");
  EXPECT_EQ(p, end + 4);
  EXPECT_EQ(txtEnd(end), end + 4);
  EXPECT_EQ(txtLength(end), 4);
}

TEST(TxtCopy, UpperTable) {
  const char src[] = {'\xFF', '\xDF', '\xF7', '\xE9', 'a', 'z', '{', 0};
  char dst[16];
  EXPECT_EQ(txtCopyUpper(dst, src, 20), 7);
  // The literal is split because "\xC9A" would read the A as a further hex digit; the eighth byte
  // compared is the terminator.
  EXPECT_EQ(std::memcmp(dst, "\x59\xDF\xF7\xC9" "AZ{", 8), 0);
  EXPECT_EQ(txtCopyUpper(dst, "abcdef", 3), 3);
  EXPECT_STREQ(dst, "ABC");
  EXPECT_EQ(txtCopyUpper(dst, "abc", 0), 0);
  EXPECT_EQ(txtCopyUpper(dst, "abc", -1), 0);
  for (int c = 0; c < 256; ++c) {
    int expected = c;
    if ((c >= 0x61 && c <= 0x7A) || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) expected = c - 0x20;
    if (c == 0xFF) expected = 0x59;
    EXPECT_EQ(kUpperTable[c], expected) << c;
  }
}

// The result is not a sign: 0 is equal, 1 means the first text sorts lower or ends first, 2 that
// its differing character is higher, 3 that the second text ended first.
TEST(TxtCompare, NoCaseHasFourResults) {
  struct Case { const char *a, *b; int expected; } cases[] = {
      {"ab", "ABC", 1}, {"ABC", "ab", 3}, {"b", "A", 2}, {"A", "b", 1}, {"aB", "Ab", 0}, {"", "", 0},
      {"", "a", 1}, {"a", "", 3},
  };
  for (auto &c : cases) {
    EXPECT_EQ(txtCompareNoCase(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(txtCompareNoCase2(c.a, c.b), c.expected);
  }
}

TEST(TxtCompare, BoundedAndExact) {
  EXPECT_EQ(txtCompareN("abc", "abd", 2), 0);
  EXPECT_EQ(txtCompareN("abc", "abd", 3), -1);
  EXPECT_EQ(txtCompareN("abd", "abc", 3), 1);
  EXPECT_EQ(txtCompareN("a", "b", 0), 0);
  EXPECT_EQ(txtCompareN("a", "a", 10), 0);
  // '_' is 0x5F, between the two letter cases, so folding to lower case would reverse this result.
  EXPECT_EQ(txtCompareNoCaseN("_", "a", 1), 1);   // a compares as 0x41
  EXPECT_EQ(txtCompareNoCaseN("ABC", "abd", 3), -1);
  EXPECT_EQ(txtCompareNoCaseN("x", "y", -3), 0);
  EXPECT_EQ(txtCompare("a", "b"), -1);
  EXPECT_EQ(txtCompare("\xE9", "a"), 1);           // bytes compare unsigned
  EXPECT_EQ(txtCompare("same", "same"), 0);
}

TEST(TxtSearch, FindCharAndAny) {
  const char *s = "a\\b";
  EXPECT_EQ(txtFindChar(s, 0), nullptr);
  EXPECT_EQ(txtFindChar(s, 'b'), s + 2);
  EXPECT_EQ(txtFindChar(s, 'z'), nullptr);
  // Positions count from 1, leaving 0 for no match: the backslash at index 1 gives 2.
  EXPECT_EQ(txtFindAny("/\\", s), 2);
  EXPECT_EQ(txtFindAny("/\\", ""), 0);
  EXPECT_EQ(txtFindAny("", "abc"), 0);
}

TEST(TxtToInt, ByteAccounting) {
  // The limit counts blanks and sign too: three bytes of "   7" hold no digit, giving 0. A
  // carriage return is not skipped, and 4294967297, 2^32 + 1, wraps to 1.
  struct Case { const char *s; int n; int32_t expected; } cases[] = {
      {"  -12x", 6, -12}, {"   7", 3, 0}, {"+5", 1, 0}, {"123", 2, 12}, {"\t\n42", 9, 42},
      {"\r5", 2, 0}, {"-", 1, 0}, {"4294967297", 10, 1},
  };
  for (auto &c : cases) EXPECT_EQ(txtToInt(c.s, c.n), c.expected) << c.s;
}

TEST(TxtCrc, Crc16Arc) {
  EXPECT_EQ(crc16(0, "123456789", 9), 0xBB3D);   // the CRC-16/ARC check value
  EXPECT_EQ(crc16(0x1234, "abc", 0), 0x1234);
  EXPECT_EQ(crc16(0x1234, "abc", -1), 0x1234);
  // Passing one part's result as the next seed must equal a single pass over the whole.
  uint16_t part = crc16(0, "12345", 5);
  EXPECT_EQ(crc16(part, "6789", 4), 0xBB3D);
}

TEST(TxtBytes, ZeroAndBigEndian) {
  unsigned char b[4] = {0x00, 0x00, 0x00, 0x3E};
  EXPECT_EQ(readBigEndian32(b), 62u);
  unsigned char c[4] = {0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(readBigEndian32(c), 0x12345678u);
  // Clearing three of four bytes shows that the fourth is left alone.
  memZero(c, 3);
  EXPECT_EQ(c[0] | c[1] | c[2], 0);
  EXPECT_EQ(c[3], 0x78);
}
