// Conversions with the built map whose answers are fixed: characters of each
// double-byte page, the euro rule, undefined single bytes, direct tables, two
// steps, and the results for invalid input and characters without mapping.
// Runs wherever the map is present (the Windows suite takes a copy).
#include <gtest/gtest.h>

#include "ccmap_support.h"

namespace kvx::test {
namespace {

struct Case {
  const char *from, *to;
  Bytes in, out;
  int16_t result;
};

TEST(MapConversions, KnownCharactersAndStatuses) {
  if (!mapPresent()) GTEST_SKIP() << "no conversion map at " << mapPath();
  useMap();
  const Case cases[] = {
      // One character of each double-byte page, and back.
      {"SHIFT-JIS", "UTF-8", "\x88\x9F\xB1" "a\x5C", "\xE4\xBA\x9C\xEF\xBD\xB1" "a\xC2\xA5", 0},
      {"UTF-8", "SHIFT-JIS", "\xE4\xBA\x9C\xEF\xBD\xB1\xC2\xA5", "\x88\x9F\xB1\x5C", 0},
      {"GB2312", "UTF-8", "\xB0\xA1", "\xE5\x95\x8A", 0},
      {"CP936", "UTF-8", "\x81\x40", "\xE4\xB8\x82", 0},
      {"BIG-5", "UTF-8", "\xA4\x40", "\xE4\xB8\x80", 0},
      {"CP950", "UTF-8", "\xA4\x40", "\xE4\xB8\x80", 0},
      {"KSC5601", "UTF-8", "\xB0\xA1", "\xEA\xB0\x80", 0},
      {"CP949", "UTF-8", "\x81\x41", "\xEA\xB0\x82", 0},
      {"UTF-8", "CP949", "\xEA\xB0\x82\xEA\xB0\x80", "\x81\x41\xB0\xA1", 0},
      {"SHIFT-JIS", "UTF-16LE", "\x88\x9F" "A", Bytes("\x9C\x4E" "A\0", 4), 0},
      {"UTF-16BE", "BIG-5", Bytes("\x4E\x00\0A", 4), "\xA4\x40" "A", 0},
      // The euro rule of CP936, both ways.
      {"CP936", "UTF-8", "\x80", "\xE2\x82\xAC", 0},
      {"UTF-8", "CP936", "\xE2\x82\xAC", "\x80", 0},
      // Bytes a code page leaves undefined read as private-use values and back.
      {"CP1252", "UTF-8", "\x81\x80", "\xEF\x9E\x81\xE2\x82\xAC", 0},
      {"UTF-8", "CP1252", "\xEF\x9E\x81\xE2\x82\xAC", "\x81\x80", 0},
      // A direct table; a two-step conversion through UTF-8; Shift-JIS and EUC.
      {"ISO8859-1", "IBM850", "\xE9\xFC", "\x82\x81", 0},
      {"UTF-16LE", "ISO8859-1", Bytes("A\0\xE9\0", 4), "A\xE9", 0},
      {"SHIFT-JIS", "EUCJIS", "\x88\x9F\xB1", "\xB0\xA1\x8E\xB1", 0},
      {"EUCJIS", "UTF-8", "\xB0\xA1\x8E\xB1", "\xE4\xBA\x9C\xEF\xBD\xB1", 0},
      // Without mapping: "?" or the page's substitution, result -2, the rest converted.
      {"UTF-8", "ISO8859-1", "a\xE2\x82\xAC" "b", "a?b", -2},
      {"UTF-8", "SHIFT-JIS", "\xC3\xA9" "b", "?b", -2},
      {"UTF-8", "KSC5601", "\xEA\xB0\x80\xE0\xB8\x81", "\xB0\xA1?", -2},
      // A double-byte code nobody defined, a trail byte past every range, a
      // lone lead byte at the end: U+FFFD and -2, never another character.
      // A lead before a byte that trails nothing is replaced alone; the byte
      // is read afresh, never swallowed. An undefined pair is one replacement.
      {"SHIFT-JIS", "UTF-8", "\x81\xFF" "a", "\xEF\xBF\xBD\xEF\xBF\xBD" "a", -2},
      {"BIG-5", "UTF-8", "\xA4\x7F\xA4\xFF", "\xEF\xBF\xBD\x7F\xEF\xBF\xBD\xEF\xBF\xBD", -2},
      {"SHIFT-JIS", "UTF-8", "\xEB\x81\nX", "\xEF\xBF\xBD\nX", -2},
      {"EUCJIS", "UTF-8", "\xF5\xA1\nX\\~", "\xEF\xBF\xBD\nX\\~", -2},
      {"UTF-8", "EUCJIS", "\\~", "\\~", 0},   // EUC-JP's one-byte half is ASCII
      {"GB2312", "UTF-8", "\xF8\xA1\xB0\xA1", "\xEF\xBF\xBD\xE5\x95\x8A", -2},
      {"CP949", "UTF-8", "a\x81", "a\xEF\xBF\xBD", -2},
      // Invalid input.
      {"UTF-8", "ISO8859-1", "a\xC3", "a", 3},
      {"UTF-8", "SHIFT-JIS", "\x80" "a", "", 3},
      {"SHIFT-JIS", "EUCJIS", "a\x88", "a", 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.from) + " > " + c.to + " of " + ::testing::PrintToString(c.in));
    Converted got = engineConvert(c.from, c.to, c.in);
    ASSERT_EQ(got.open, 0);
    EXPECT_EQ(got.result, c.result);
    if (c.result != 3) {
      EXPECT_EQ(got.out, c.out);
    }
  }
}

TEST(MapConversions, UnknownPairIsRefused) {
  if (!mapPresent()) GTEST_SKIP() << "no conversion map at " << mapPath();
  useMap();
  EXPECT_EQ(engineConvert("NO-SUCH-PAGE", "UTF-8", "a").open, 1);
  EXPECT_EQ(engineConvert("ISO8859-1", "SHIFT-JIS", "a").open, 1);   // neither side a Unicode form
}

}  // namespace
}  // namespace kvx::test
