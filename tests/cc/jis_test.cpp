// Shift-JIS <-> EUC by arithmetic: pairs, half-width katakana, bytes that
// pass through, and the stops at a cut character or a short destination.
#include <gtest/gtest.h>

#include <string>

#include "cc/cc_tables.h"

using namespace kvx;

namespace {
struct Outcome {
  int16_t result;
  std::string out;
};
Outcome run(int16_t (*fn)(uint8_t *, uint32_t, const uint8_t *, uint32_t, uint32_t *), const std::string &src,
            uint32_t dstSize = 16) {
  std::string dst(dstSize + 4, '\xEE');
  uint32_t n = 99;
  int16_t r = fn(reinterpret_cast<uint8_t *>(dst.data()), dstSize, reinterpret_cast<const uint8_t *>(src.data()),
                 static_cast<uint32_t>(src.size()), &n);
  EXPECT_EQ(dst[dstSize], '\xEE');
  return {r, dst.substr(0, n)};
}
}  // namespace

TEST(Jis, RoundTripsAndPassThrough) {
  struct Case {
    std::string sjis, euc;
  };
  const Case both[] = {{"\x88\x9F", "\xB0\xA1"}, {"\xB1", "\x8E\xB1"}, {"A\x82\xA0z", "A\xA4\xA2z"},
                       {"\x81\x40", "\xA1\xA1"}, {"\xEA\xA4", "\xF4\xA6"}, {"\x9F\xFC", "\xDE\xFE"}};
  for (const Case &c : both) {
    Outcome e = run(ccSjisToEuc, c.sjis);
    EXPECT_EQ(e.result, 0);
    EXPECT_EQ(e.out, c.euc);
    Outcome s = run(ccEucToSjis, c.euc);
    EXPECT_EQ(s.result, 0);
    EXPECT_EQ(s.out, c.sjis);
  }
  EXPECT_EQ(run(ccSjisToEuc, "\xF0\x40").out, "\xF0\x40");     // not a lead byte here
  // A lead before a byte that trails nothing: the lead alone is "?", and the
  // byte is read afresh.
  for (const char *lone : {"\x81\x20", "\x81\n", "\x81\x7F", "\xE0\xFD"}) {
    Outcome o = run(ccSjisToEuc, lone);
    EXPECT_EQ(o.out, "?" + std::string(lone + 1)) << lone;
    EXPECT_EQ(o.result, -2) << lone;
  }
  // What Shift-JIS cannot hold is A0, a byte it leaves undefined (one
  // replacement further on, never longer than the input); a byte that
  // trails nothing is read afresh.
  struct Gap {
    const char *euc, *sjis;
  } gaps[] = {{"\x8F\xB0\xA1z", "\xA0z"},   // single shift three: no Shift-JIS code
              {"\x8E\x41", "\xA0" "A"}, {"\xB0\x41", "\xA0" "A"},
              {"\x85\n", "\xA0\n"}, {"\x80", "\xA0"}};  // C1 controls: Shift-JIS has none
  for (const Gap &g : gaps) {
    Outcome o = run(ccEucToSjis, g.euc);
    EXPECT_EQ(o.out, g.sjis) << g.euc;
    EXPECT_EQ(o.result, -2) << g.euc;
  }
}

TEST(Jis, StopsAtCutCharacterOrFullDestination) {
  EXPECT_EQ(run(ccSjisToEuc, "a\x88").result, 3);
  EXPECT_EQ(run(ccEucToSjis, "a\xB0").result, 3);
  EXPECT_EQ(run(ccEucToSjis, "\x8E").result, 3);
  Outcome k = run(ccSjisToEuc, "a\xB1", 2);   // the katakana needs two bytes
  EXPECT_EQ(k.result, 4);
  EXPECT_EQ(k.out, "a");
  Outcome p = run(ccEucToSjis, "ab\xB0\xA1", 3);
  EXPECT_EQ(p.result, 4);
  EXPECT_EQ(p.out, "ab");
}
