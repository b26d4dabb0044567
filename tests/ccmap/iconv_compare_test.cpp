// The engine with the built map against the system's iconv: large random
// valid texts for every code page of the map, both ways, byte for byte; every
// double-byte code and every BMP value one by one. Linux only (iconv).
#ifndef _WIN32
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "ccmap_support.h"

namespace kvx::test {
namespace {

const char *const kSingleByte[] = {
    "ISO8859-1", "ISO8859-2", "ISO8859-3", "ISO8859-4", "ISO8859-5", "ISO8859-6", "ISO8859-7",
    "ISO8859-8", "ISO8859-9", "ISO8859-10", "ISO8859-13", "ISO8859-14", "ISO8859-15", "ISO8859-16",
    "IBM437", "IBM850", "IBM852", "IBM855", "IBM857", "IBM860", "IBM861", "IBM862", "IBM863",
    "IBM865", "IBM866", "IBM869", "CP1250", "CP1251", "CP1252", "CP1253", "CP1254", "CP1256",
    "CP1257", "KOI8-R", "KOI8-U", "TIS-620"};
const char *const kDoubleByte[] = {"SHIFT-JIS", "GB2312", "CP936", "BIG-5", "CP950", "KSC5601", "CP949"};

class IconvCompare : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!mapPresent()) GTEST_SKIP() << "no conversion map at " << mapPath();
    useMap();
  }
  std::mt19937 rng{20240611};

  Bytes randomText(const std::vector<uint32_t> &alphabet, size_t chars, bool unicode) {
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    Bytes s;
    for (size_t i = 0; i < chars; ++i) s += unicode ? utf8(alphabet[pick(rng)]) : codeBytes(alphabet[pick(rng)]);
    return s;
  }
};

// Same bytes as iconv, and a clean result; on a difference, where it starts.
void expectSame(const std::string &from, const std::string &to, const Bytes &src) {
  Bytes want;
  ASSERT_TRUE(iconvConvert(from, to, src, want)) << from << " > " << to << ": iconv refused the input";
  Converted got = engineConvert(from, to, src);
  ASSERT_EQ(got.open, 0) << from << " > " << to;
  EXPECT_EQ(got.result, 0) << from << " > " << to;
  if (got.out == want) return;
  size_t i = 0;
  while (i < got.out.size() && i < want.size() && got.out[i] == want[i]) ++i;
  ADD_FAILURE() << from << " > " << to << ": output differs from iconv at byte " << i << " of " << want.size()
                << " (got " << got.out.size() << " bytes)";
}

TEST_F(IconvCompare, SingleBytePagesToAndFromUtf8) {
  for (const char *cp : kSingleByte) {
    SCOPED_TRACE(cp);
    std::vector<uint32_t> codes = iconvCodes(cp);
    ASSERT_FALSE(codes.empty());
    Bytes text = randomText(codes, 100000, false);
    expectSame(cp, "UTF-8", text);
    Bytes asUtf8;
    ASSERT_TRUE(iconvConvert(cp, "UTF-8", text, asUtf8));
    expectSame("UTF-8", cp, asUtf8);
  }
}

TEST_F(IconvCompare, DoubleBytePagesToAndFromUtf8AndUtf16) {
  for (const char *cp : kDoubleByte) {
    SCOPED_TRACE(cp);
    Bytes text = randomText(iconvCodes(cp), 100000, false);
    expectSame(cp, "UTF-8", text);
    expectSame(cp, "UTF-16LE", text);
    expectSame(cp, "UTF-16BE", text);
    Bytes unicode = randomText(iconvRepertoire(cp), 100000, true);
    expectSame("UTF-8", cp, unicode);
    Bytes asUtf16;
    ASSERT_TRUE(iconvConvert("UTF-8", "UTF-16LE", unicode, asUtf16));
    expectSame("UTF-16LE", cp, asUtf16);
  }
}

// No code that iconv refuses may read as a character: the range tables must
// not let a wrong trail or lead byte land on another code's index.
TEST_F(IconvCompare, EveryDoubleByteCodeReadsAsIconvReadsItOrAsReplacement) {
  for (const char *cp : kDoubleByte) {
    SCOPED_TRACE(cp);
    std::vector<uint32_t> valid = iconvCodes(cp);
    std::vector<bool> isValid(65536);
    std::vector<bool> isLead(256);
    for (uint32_t c : valid) {
      isValid[c] = true;
      if (c > 0xFF) isLead[c >> 8] = true;
    }
    int wrong = 0;
    for (uint32_t code = 0x80; code < 0x10000 && wrong < 5; ++code) {
      uint32_t lead = code >> 8;
      if (code > 0xFF && (!isLead[lead] || (code & 0xFF) == 0)) continue;
      if (code <= 0xFF && isLead[code]) continue;
      Bytes src = codeBytes(code), want;
      Converted got = engineConvert(cp, "UTF-8", src);
      if (isValid[code]) {
        ASSERT_TRUE(iconvConvert(cp, "UTF-8", src, want));
        if (got.out != want || got.result != 0) ++wrong, ADD_FAILURE() << std::hex << "code 0x" << code;
      } else if (got.out != "\xEF\xBF\xBD" || got.result != -2) {
        ++wrong, ADD_FAILURE() << std::hex << "code 0x" << code << " (invalid) did not read as U+FFFD";
      }
    }
  }
}

// Every BMP value: iconv's code, or the substitution "?" with result -2.
// ASCII without a mapping stands for itself, and in CP936 U+20AC is 0x80.
TEST_F(IconvCompare, EveryUnicodeValueGetsIconvsCodeOrTheSubstitution) {
  for (const char *cp : kDoubleByte) {
    SCOPED_TRACE(cp);
    int wrong = 0;
    for (uint32_t u = 1; u < 0xFFFF && wrong < 5; ++u) {
      if (u >= 0xD800 && u <= 0xDFFF) continue;
      Bytes src = utf8(u), want;
      Converted got = engineConvert("UTF-8", cp, src);
      if (iconvConvert("UTF-8", cp, src, want)) {
        if (got.out != want || got.result != 0) ++wrong, ADD_FAILURE() << std::hex << "U+" << u;
      } else if (u < 0x80) {
        if (got.out != Bytes(1, static_cast<char>(u))) ++wrong, ADD_FAILURE() << std::hex << "U+" << u;
      } else if (got.out != "?" || got.result != -2) {
        ++wrong, ADD_FAILURE() << std::hex << "U+" << u << " (no code) was not substituted";
      }
    }
  }
}

// Shift-JIS and EUC through the JIS arithmetic, on the characters both
// encode in JIS X 0208, half-width katakana and ASCII.
TEST_F(IconvCompare, ShiftJisAndEucBothWays) {
  std::vector<uint32_t> codes;
  for (uint32_t c : iconvCodes("SHIFT-JIS")) {
    Bytes euc;
    if (c == 0x5C || c == 0x7E) continue;   // read as U+00A5 and U+203E by iconv, kept as they are here
    if (iconvConvert("SHIFT-JIS", "EUCJIS", codeBytes(c), euc) && !euc.empty() &&
        static_cast<unsigned char>(euc[0]) != 0x8F)
      codes.push_back(c);
  }
  ASSERT_GT(codes.size(), 6000u);
  Bytes sjis = randomText(codes, 100000, false), euc;
  expectSame("SHIFT-JIS", "EUCJIS", sjis);
  ASSERT_TRUE(iconvConvert("SHIFT-JIS", "EUCJIS", sjis, euc));
  expectSame("EUCJIS", "SHIFT-JIS", euc);
}

// Pairs the map joins through UTF-8 in two steps, and the direct tables.
TEST_F(IconvCompare, TwoStepConversionsAndDirectTables) {
  struct Pair { const char *from, *to; } pairs[] = {
      {"UTF-16LE", "ISO8859-15"}, {"ISO8859-7", "UTF-16BE"}, {"UTF-32LE", "SHIFT-JIS"},
      {"KOI8-R", "UTF-32BE"},     {"EUCJIS", "UTF-8"},       {"ISO8859-1", "IBM850"},
      {"IBM850", "ISO8859-1"},    {"CP1251", "IBM866"},      {"KOI8-R", "CP1251"}};
  for (const Pair &p : pairs) {
    SCOPED_TRACE(std::string(p.from) + " > " + p.to);
    // Characters both sides have: the source's codes that iconv converts.
    std::string from = p.from, probe = from.compare(0, 3, "UTF") == 0 ? std::string(p.to) : from;
    std::vector<uint32_t> alphabet;
    if (from.compare(0, 3, "UTF") == 0) {
      for (uint32_t u : iconvRepertoire(probe)) alphabet.push_back(u);
      Bytes u8 = randomText(alphabet, 20000, true), src;
      ASSERT_TRUE(iconvConvert("UTF-8", p.from, u8, src));
      expectSame(p.from, p.to, src);
      continue;
    }
    Bytes out;
    // EUC goes through Shift-JIS: only what both encode.
    for (uint32_t c : iconvCodes(p.from))
      if (iconvConvert(p.from, p.to, codeBytes(c), out) &&
          (from != "EUCJIS" || iconvConvert(p.from, "SHIFT-JIS", codeBytes(c), out)))
        alphabet.push_back(c);
    if (from == "EUCJIS") alphabet.erase(std::remove_if(alphabet.begin(), alphabet.end(), [](uint32_t c) {
                                           return c == 0x5C || c == 0x7E;   // ASCII in EUC, yen and overline in Shift-JIS
                                         }), alphabet.end());
    expectSame(p.from, p.to, randomText(alphabet, 20000, false));
  }
}

}  // namespace
}  // namespace kvx::test
#endif
