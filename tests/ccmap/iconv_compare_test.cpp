// The engine with the built map against the system's iconv: large random
// valid texts for every code page of the map, both ways, byte for byte; every
// double-byte code and every BMP value one by one. Linux only (iconv).
#ifndef _WIN32
#include <gtest/gtest.h>

#include <iconv.h>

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
  // Random characters of the alphabet up to (at least) the given number of bytes.
  // A plain xorshift generator keeps a megabyte per page quick in a debug build.
  Bytes randomBytes(const std::vector<uint32_t> &alphabet, size_t bytes, bool unicode) {
    struct Form {
      char b[4];
      size_t n;
    };
    std::vector<Form> forms;
    for (uint32_t c : alphabet) {
      Bytes f = unicode ? utf8(c) : codeBytes(c);
      Form form{};
      std::copy(f.begin(), f.end(), form.b);
      form.n = f.size();
      forms.push_back(form);
    }
    Bytes s(bytes + 4, '\0');
    uint64_t x = rng() | 1;
    size_t at = 0;
    while (at < bytes) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      const Form &f = forms[x % forms.size()];
      for (size_t k = 0; k < f.n; ++k) s[at + k] = f.b[k];
      at += f.n;
    }
    s.resize(at);
    return s;
  }
};

// Same bytes as iconv, and a clean result; on a difference, where it starts.
// Gives what the engine wrote.
Bytes expectSame(const std::string &from, const std::string &to, const Bytes &src) {
  Bytes want;
  if (!iconvConvert(from, to, src, want)) {
    ADD_FAILURE() << from << " > " << to << ": iconv refused the input";
    return {};
  }
  Converted got = engineConvert(from, to, src);
  EXPECT_EQ(got.open, 0) << from << " > " << to;
  EXPECT_EQ(got.result, 0) << from << " > " << to;
  if (got.out == want) return got.out;
  size_t i = 0;
  while (i < got.out.size() && i < want.size() && got.out[i] == want[i]) ++i;
  ADD_FAILURE() << from << " > " << to << ": output differs from iconv at byte " << i << " of " << want.size()
                << " (got " << got.out.size() << " bytes)";
  return got.out;
}

constexpr size_t kMegabyte = 1 << 20;

// A megabyte of random valid text per page.
TEST_F(IconvCompare, SingleBytePagesToAndFromUtf8) {
  for (const char *cp : kSingleByte) {
    SCOPED_TRACE(cp);
    std::vector<uint32_t> codes = iconvCodes(cp);
    ASSERT_FALSE(codes.empty());
    Bytes text = randomBytes(codes, kMegabyte, false);
    // Each way as iconv, and the engine's UTF-8 (iconv's bytes) back gives the text.
    Bytes back = expectSame("UTF-8", cp, expectSame(cp, "UTF-8", text));
    EXPECT_TRUE(back == text) << "no round trip";
  }
}

TEST_F(IconvCompare, DoubleBytePagesToAndFromUtf8AndUtf16) {
  for (const char *cp : kDoubleByte) {
    SCOPED_TRACE(cp);
    Bytes text = randomBytes(iconvCodes(cp), kMegabyte, false);
    // Round trips as iconv's: the text itself, except where a page has several codes for one character.
    expectSame("UTF-8", cp, expectSame(cp, "UTF-8", text));
    expectSame("UTF-16LE", cp, expectSame(cp, "UTF-16LE", text));
    expectSame(cp, "UTF-16BE", text);
    Bytes unicode = randomBytes(iconvRepertoire(cp), kMegabyte, true);
    expectSame("UTF-8", cp, unicode);
    Bytes asUtf16;
    ASSERT_TRUE(iconvConvert("UTF-8", "UTF-16LE", unicode, asUtf16));
    expectSame("UTF-16LE", cp, asUtf16);
  }
}

// No code that iconv refuses may read as a character: the range tables must
// not let a wrong trail or lead byte land on another code's index. An
// undefined pair is one replacement.
TEST_F(IconvCompare, EveryDoubleByteCodeReadsAsIconvReadsItOrAsReplacement) {
  for (const char *cp : kDoubleByte) {
    SCOPED_TRACE(cp);
    std::vector<uint32_t> valid = iconvCodes(cp);
    std::vector<bool> isValid(65536);
    std::vector<bool> isLead(256), isTrail(256);
    for (uint32_t c : valid) {
      isValid[c] = true;
      if (c > 0xFF) isLead[c >> 8] = true, isTrail[c & 0xFF] = true;
    }
    int wrong = 0;
    for (uint32_t code = 1; code < 0x10000 && wrong < 5; ++code) {
      uint32_t lead = code >> 8;
      if (code > 0xFF && (!isLead[lead] || (code & 0xFF) == 0)) continue;
      if (code <= 0xFF && isLead[code]) continue;
      Bytes src = codeBytes(code), want;
      Converted got = engineConvert(cp, "UTF-8", src);
      if (isValid[code]) {
        ASSERT_TRUE(iconvConvert(cp, "UTF-8", src, want));
        if (got.out != want || got.result != 0) ++wrong, ADD_FAILURE() << std::hex << "code 0x" << code;
      } else if (code > 0xFF && !isTrail[code & 0xFF]) {
        // A lead before a byte that trails nothing: the lead alone is replaced,
        // and the byte after it is read afresh.
        Bytes alone = engineConvert(cp, "UTF-8", Bytes(1, static_cast<char>(code & 0xFF))).out;
        if (got.out != "\xEF\xBF\xBD" + alone) ++wrong, ADD_FAILURE() << std::hex << "code 0x" << code;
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

// iconv's answer for every value of a table at once, through one descriptor:
// out[i] holds what iconv writes for input i, or nothing when it refuses it.
std::vector<Bytes> iconvEach(const std::string &from, const std::string &to, const std::vector<Bytes> &inputs) {
  std::vector<Bytes> out(inputs.size());
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return out;
  for (size_t i = 0; i < inputs.size(); ++i) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char buf[16];
    char *ip = const_cast<char *>(inputs[i].data()), *op = buf;
    size_t il = inputs[i].size(), ol = sizeof buf;
    if (iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && il == 0) out[i].assign(buf, sizeof buf - ol);
  }
  iconv_close(cd);
  return out;
}

// Every byte of every single-byte page reads as iconv reads it. A byte iconv
// refuses reads as a private-use value of its own (the map gives it one so
// that it survives a round trip).
TEST_F(IconvCompare, EverySingleByteReadsAsIconvReadsIt) {
  std::vector<Bytes> bytes;
  for (int b = 0; b < 256; ++b) bytes.push_back(Bytes(1, static_cast<char>(b)));
  for (const char *cp : kSingleByte) {
    SCOPED_TRACE(cp);
    std::vector<Bytes> want = iconvEach(cp, "UTF-8", bytes);
    for (int b = 0; b < 256; ++b) {
      Converted got = engineConvert(cp, "UTF-8", bytes[b]);
      ASSERT_EQ(got.result, 0) << "byte " << b;
      if (!want[b].empty()) {
        EXPECT_EQ(got.out, want[b]) << "byte " << b;
      } else {
        uint32_t v = got.out.size() == 3 ? (got.out[0] & 0x0Fu) << 12 | (got.out[1] & 0x3Fu) << 6 | (got.out[2] & 0x3Fu) : 0;
        EXPECT_TRUE(v >= 0xE000 && v <= 0xF8FF) << "byte " << b << " that iconv refuses is no private-use value";
      }
    }
  }
}

// Every BMP value gives the single byte iconv gives, else "?" with result -2:
// a value whose UTF-8 form shares its last two bytes with a mapped one (U+F0AC
// and the euro's U+20AC in ISO8859-15) gets no byte of another character.
TEST_F(IconvCompare, EveryUnicodeValueGetsIconvsSingleByteOrQuestionMark) {
  std::vector<Bytes> values;
  std::vector<uint32_t> which;
  Bytes all;
  for (uint32_t u = 1; u < 0x10000; ++u) {
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    values.push_back(utf8(u));
    which.push_back(u);
    all += values.back();
  }
  for (const char *cp : kSingleByte) {
    SCOPED_TRACE(cp);
    // The private-use values the map gave to the bytes iconv refuses.
    std::vector<bool> ownValue(0x10000);
    std::vector<Bytes> bytes;
    for (int b = 0; b < 256; ++b) bytes.push_back(Bytes(1, static_cast<char>(b)));
    std::vector<Bytes> read = iconvEach(cp, "UTF-8", bytes);
    for (int b = 1; b < 256; ++b)
      if (read[b].empty()) {
        Bytes v = engineConvert(cp, "UTF-8", bytes[b]).out;
        ownValue[(v[0] & 0x0Fu) << 12 | (v[1] & 0x3Fu) << 6 | (v[2] & 0x3Fu)] = true;
      }
    std::vector<Bytes> want = iconvEach("UTF-8", cp, values);
    Converted got = engineConvert("UTF-8", cp, all);   // one byte per value
    ASSERT_EQ(got.out.size(), values.size());
    EXPECT_EQ(got.result, -2);
    int wrong = 0;
    for (size_t i = 0; i < values.size() && wrong < 5; ++i) {
      Bytes expect = !want[i].empty() ? want[i] : ownValue[which[i]] ? got.out.substr(i, 1) : Bytes("?");
      if (got.out.substr(i, 1) != expect) ++wrong, ADD_FAILURE() << std::hex << "U+" << which[i];
    }
  }
}

// Where the engine deliberately answers what iconv refuses, or answers it
// otherwise. iconv's column: the bytes it writes, or null where it refuses.
TEST_F(IconvCompare, DeliberateDifferencesFromIconv) {
  struct Case {
    const char *from, *to;
    Bytes src, out;
    int16_t result;
    const char *iconvOut;
    const char *why;
  } cases[] = {
      {"SHIFT-JIS", "UTF-8", "\x85\x40", "\xEF\xBF\xBD", -2, nullptr, "unmapped code: U+FFFD, result -2"},
      {"GB2312", "UTF-8", "a\x80", "a\xEF\xBF\xBD", -2, nullptr, "unmapped byte: U+FFFD, result -2"},
      {"UTF-8", "SHIFT-JIS", "\xC3\xA9", "?", -2, nullptr, "no code: the substitution code, result -2"},
      {"UTF-8", "ISO8859-1", "\xE2\x82\xAC", "?", -2, nullptr, "no byte: ?, result -2"},
      {"UTF-8", "ISO8859-15", "\xEF\x82\xAC", "?", -2, nullptr, "U+F0AC is not the euro"},
      {"UTF-8", "ISO8859-1", "\xF0\x9F\x98\x80", "?", 0, nullptr, "four-byte form: ? without -2"},
      {"UTF-8", "UTF-16LE", Bytes("\xC0\x80", 2), Bytes(2, '\0'), 0, nullptr, "overlong form accepted"},
      {"UTF-8", "UTF-16LE", "\xED\xA0\x80", Bytes("\x00\xD8", 2), 0, nullptr, "surrogate value passes"},
      {"UTF-8", "UTF-16LE", "\xC3\x28", Bytes("\x68\x00", 2), 0, nullptr, "trailing byte not checked"},
      {"UTF-8", "UTF-16LE", "\xF8\x88\x80\x80\x80", "\xFD\xFF", 0, nullptr, "beyond U+10FFFF: U+FFFD"},
      {"UTF-16LE", "UTF-8", Bytes("\x00\xD8\x41\x00", 4), "", 6, nullptr, "unpaired surrogate: ?, result 6, outLen 0"},
      {"CP1252", "UTF-8", "\x81", "\xEF\x9E\x81", 0, nullptr, "undefined byte: private-use value"},
      {"UTF-8", "CP1252", "\xEF\x9E\x81", "\x81", 0, nullptr, "and back"},
      {"SHIFT-JIS", "EUCJIS", "\x81\x20", "? ", -2, nullptr, "no trail byte: the lead alone replaced"},
      // A lead before a byte that trails nothing: iconv stops there; the lead
      // alone is replaced and the byte read afresh, as ICU's substituting
      // converters and Python's codecs do.
      {"SHIFT-JIS", "UTF-8", "\x81\nX", "\xEF\xBF\xBD\nX", -2, nullptr, "a lead before a newline"},
      {"SHIFT-JIS", "UTF-8", "\xE0\nX", "\xEF\xBF\xBD\nX", -2, nullptr, "a lead before a newline"},
      {"BIG-5", "UTF-8", "\xA4\nX", "\xEF\xBF\xBD\nX", -2, nullptr, "a lead before a newline"},
      {"CP950", "UTF-8", "\x81\nX", "\xEF\xBF\xBD\nX", -2, nullptr, "a lead before a newline"},
      {"CP949", "UTF-8", "\x81\nX", "\xEF\xBF\xBD\nX", -2, nullptr, "a lead before a newline"},
      {"CP936", "UTF-8", "\x81\nX", "\xEF\xBF\xBD\nX", -2, nullptr, "a lead before a newline"},
      {"GB2312", "UTF-8", "\xB0\nX", "\xEF\xBF\xBD\nX", -2, nullptr, "a lead before a newline"},
      {"KSC5601", "UTF-8", "\xB0\nX", "\xEF\xBF\xBD\nX", -2, nullptr, "a lead before a newline"},
      {"EUCJIS", "UTF-8", "\xA1\nX", "\xEF\xBF\xBD\nX", -2, nullptr, "a lead before a newline"},
      {"EUCJIS", "UTF-8", "\x8E\nX", "\xEF\xBF\xBD\nX", -2, nullptr, "a lead before a newline"},
      {"EUCJIS", "UTF-8", "\x8F\nX", "\xEF\xBF\xBD\nX", -2, nullptr, "a lead before a newline"},
      {"EUCJIS", "UTF-8", "\xA1\\\x85", "\xEF\xBF\xBD\\\xC2\x85", -2, nullptr,
       "the byte after a lone lead is EUC-JP's: backslash, a C1 control"},
      {"EUCJIS", "SHIFT-JIS", "\xA1\n", "\xA0\n", -2, nullptr, "to Shift-JIS: the lead alone is A0"},
      {"CP936", "UTF-8", "\x80", "\xE2\x82\xAC", 0, "\xE2\x82\xAC", "the euro byte, as iconv reads it"},
      {"UTF-8", "CP936", "\xE2\x82\xAC", "\x80", 0, "\x80", "and back"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.from) + " > " + c.to + ": " + c.why);
    Converted got = engineConvert(c.from, c.to, c.src);
    ASSERT_EQ(got.open, 0);
    EXPECT_EQ(got.result, c.result);
    EXPECT_EQ(got.out, c.out);
    Bytes iconvOut;
    bool ok = iconvConvert(c.from, c.to, c.src, iconvOut);
    if (c.iconvOut) {
      EXPECT_TRUE(ok && iconvOut == c.iconvOut) << "iconv answers otherwise";
    } else {
      EXPECT_FALSE(ok) << "iconv does not refuse it";
    }
  }
}

// EUC-JP, which the engine reaches through Shift-JIS. Every BMP value gets
// iconv's EUC-JP code, or "?" with result -2 where iconv has none or only a
// three-byte one (JIS X 0212): Shift-JIS's one-way codes for U+FFE0-FFE2 are
// not EUC-JP's. Every byte and every two-byte code reads as iconv reads it
// (80-8D and 90-9F the C1 controls), or as one U+FFFD where iconv has none.
TEST_F(IconvCompare, EucJisAgainstIconvEveryValueAndCode) {
  int wrong = 0;
  for (uint32_t u = 1; u < 0xFFFF && wrong < 5; ++u) {
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    Bytes want;
    bool has = iconvConvert("UTF-8", "EUC-JP", utf8(u), want) && static_cast<unsigned char>(want[0]) != 0x8F;
    Converted got = engineConvert("UTF-8", "EUCJIS", utf8(u));
    if (has ? got.out != want || got.result != 0 : got.out != "?" || got.result != -2)
      ++wrong, ADD_FAILURE() << std::hex << "U+" << u << " gave " << got.out.size() << " bytes, result " << got.result;
  }
  for (uint32_t code = 1; code < 0xFFFF && wrong < 10; ++code) {
    uint32_t lead = code >> 8, trail = code & 0xFF;
    bool isLead = (lead == 0x8E && trail <= 0xDF) || (lead >= 0xA1 && lead <= 0xFE);  // else the lead is alone
    if (code > 0xFF ? !isLead || trail < 0xA1 || trail == 0xFF : code == 0x8E || code == 0x8F || code >= 0xA1) continue;
    Bytes want;
    Converted got = engineConvert("EUCJIS", "UTF-8", codeBytes(code));
    bool has = iconvConvert("EUC-JP", "UTF-8", codeBytes(code), want);
    if (has ? got.out != want || got.result != 0 : got.out != "\xEF\xBF\xBD" || got.result != -2)
      ++wrong, ADD_FAILURE() << std::hex << "code 0x" << code << " read as " << got.out.size() << " bytes";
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
