// The one UTF-8 sequence check and the kind list's answers: every ill-formed
// class of sequence, a cut one, and the units and growth the tool relies on.
#include <gtest/gtest.h>

#include <string>

#include "cc/cc.h"

namespace kvx {
namespace {

// Pins the answers of the sequence check, the whole-input check and the kind lookups. For one
// sequence the check gives its length from 1 to 4, 0 when it is ill-formed or -1 when the input
// ends too early; the input check reports such faults as an offset and a reason.
TEST(Utf8Length, EveryClassOfSequence) {
  // bytes is built from a plain literal and so ends at the first zero byte; a row containing one
  // would need an explicit length.
  struct Case {
    std::string bytes;
    int expect;
  } cases[] = {
      {"A", 1},           {"\xC3\xA9", 2},        {"\xE2\x82\xAC", 3},    {"\xF0\x9F\x98\x80", 4},
      {"\xC0\x80", 0},    {"\xC1\xBF", 0},        {"\xE0\x80\x80", 0},    {"\xED\xA0\x80", 0},   // overlong, surrogate
      {"\xF0\x80\x80\x80", 0}, {"\xF4\x90\x80\x80", 0}, {"\xF5\x80\x80\x80", 0},              // overlong, > U+10FFFF
      {"\x80", 0},        {"\xC3\x41", 0},        {"\xE2\x82", -1},       {"\xF0\x9F\x98", -1},  // cut short
      {"\xE2\x41", 0},
  };
  for (const Case &c : cases) {
    const auto *s = reinterpret_cast<const uint8_t *>(c.bytes.data());
    EXPECT_EQ(ccUtf8Length(s, c.bytes.size()), c.expect) << testing::PrintToString(c.bytes);
  }
}

TEST(Utf8Length, InputCheckNamesTheOffsetAndTheCut) {
  CcInputForm f = ccInputForm("UTF-8");
  const char *why = nullptr;
  const std::string bad = "ab\xED\xA0\x80", cut = "ab\xE2\x82";
  // The offset is that of the sequence's first byte, here ED after "ab", not of the byte that
  // breaks the rule.
  EXPECT_EQ(ccCheckInput(f, reinterpret_cast<const uint8_t *>(bad.data()), bad.size(), &why), 2u);
  EXPECT_STREQ(why, "invalid UTF-8 sequence");
  EXPECT_EQ(ccCheckInput(f, reinterpret_cast<const uint8_t *>(cut.data()), cut.size(), &why), 2u);
  EXPECT_EQ(why, kCcIncomplete);
}

TEST(KindList, UnitsAndLabels) {
  EXPECT_EQ(mapfile::kindInfo(mapfile::kKindUtf8ToUtf16)->unit, 2);
  EXPECT_EQ(mapfile::kindInfo(mapfile::kKindUtf8ToUtf32)->unit, 4);
  EXPECT_EQ(mapfile::kindInfo(mapfile::kKindDbcsToUtf16)->unit, 2);
  // Its unit is 1 although the target is UTF-32, so the unit cannot be derived from the target's
  // form.
  EXPECT_EQ(mapfile::kindInfo(mapfile::kKindUtf16ToUtf32)->unit, 1);
  EXPECT_EQ(ccUnitSize(nullptr), 1u);
  EXPECT_STREQ(ccKindLabel(81), "dbcs>utf8");
  EXPECT_STREQ(ccKindLabel(7), "?");
  EXPECT_STREQ(ccKindLabel(99), "?");
  // An unknown kind has a printable label but no info record, so callers must test for null.
  EXPECT_EQ(mapfile::kindInfo(99), nullptr);
}

}  // namespace
}  // namespace kvx
