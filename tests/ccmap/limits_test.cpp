// The built map's converters at every destination size: the loops that skip
// room checks while the destination cannot run out must hand over to the
// checked ones without changing what is written, how much is reported or the
// result. Each case knows how its source splits into characters, and what a
// full destination does to outLen and the result.
#include <gtest/gtest.h>

#include <functional>

#include "ccmap_support.h"
#include "cc/cc_kinds.h"

namespace kvx::test {
namespace {

// What a converter reports when the destination runs out.
enum class Stop {
  WholeChars,   // only whole characters written; outLen counts them
  WholeNoLen,   // only whole characters written; outLen 0 (double-byte to UTF-8)
  Bytes,        // byte by byte up to dstSize; outLen dstSize
};

using Splitter = std::function<size_t(const Bytes &, size_t)>;   // length of the character at i

size_t utf8Char(const Bytes &s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  return c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
}
size_t utf16Char(const Bytes &s, size_t i) {
  unsigned hi = static_cast<unsigned char>(s[i + 1]);   // little-endian units
  return hi >= 0xD8 && hi <= 0xDB ? 4 : 2;
}
Splitter leadBytes(unsigned lo1, unsigned hi1, unsigned lo2, unsigned hi2) {
  return [=](const Bytes &s, size_t i) -> size_t {
    unsigned c = static_cast<unsigned char>(s[i]);
    return ((c >= lo1 && c <= hi1) || (c >= lo2 && c <= hi2)) ? 2 : 1;
  };
}

struct Case {
  const char *from, *to;
  std::string utf8;   // the text, made into the source by the engine itself
  Splitter split;
  Stop stop;
  uint32_t unit;      // dstSize counts these bytes
};

TEST(ConverterLimits, EveryDestinationSizeMatchesTheCheckedRules) {
  if (!mapPresent()) GTEST_SKIP() << "no conversion map at " << mapPath();
  useMap();
  const std::string western = "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln, na\xC3\xAFve caf\xC3\xA9 und so weiter, ohne Ende!";
  const std::string japanese = "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE3\x80\x8C" "a.ini"
                               "\xE3\x80\x8D\xE3\x82\x92\xE9\x96\x8B\xE3\x81\x91\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93 (5)";
  const std::string chinese = "\xE6\x97\xA0\xE6\xB3\x95\xE6\x89\x93\xE5\xBC\x80\xE6\x96\x87\xE4\xBB\xB6 x.ini "
                              "\xE6\x8B\x92\xE7\xBB\x9D\xE8\xAE\xBF\xE9\x97\xAE";
  const std::string mixed = western + japanese + "\xF0\x9F\x98\x80" + chinese;
  const Case cases[] = {
      {"UTF-8", "UTF-16", mixed, utf8Char, Stop::WholeChars, 2},
      {"UTF-16", "UTF-8", mixed, utf16Char, Stop::WholeChars, 1},
      {"UTF-8", "ISO8859-1", western, utf8Char, Stop::Bytes, 1},
      {"UTF-8", "IBM850", western, utf8Char, Stop::Bytes, 1},
      {"SHIFT-JIS", "UTF-8", japanese, leadBytes(0x81, 0x9F, 0xE0, 0xFC), Stop::WholeNoLen, 1},
      {"GB2312", "UTF-8", chinese, leadBytes(0xA1, 0xFE, 0xA1, 0xFE), Stop::WholeNoLen, 1},
      {"UTF-8", "SHIFT-JIS", japanese, utf8Char, Stop::Bytes, 1},
      {"UTF-8", "GB2312", chinese, utf8Char, Stop::Bytes, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.from) + " > " + c.to);
    Bytes src = c.utf8;
    if (std::string(c.from) != "UTF-8") {
      Converted made = engineConvert("UTF-8", c.from, c.utf8);
      ASSERT_EQ(made.result, 0);
      src = made.out;
    }
    // Each character alone, with room to spare.
    std::vector<Bytes> chars;
    for (size_t i = 0; i < src.size();) {
      size_t n = c.split(src, i);
      Converted one = engineConvert(c.from, c.to, src.substr(i, n));
      ASSERT_EQ(one.result, 0) << "character at " << i;
      chars.push_back(one.out);
      i += n;
    }
    Bytes full;
    for (const Bytes &ch : chars) full += ch;
    Conversion *h = nullptr;
    ASSERT_EQ(ccOpenConversion(c.from, c.to, 0x2, &h), 0);
    for (uint32_t size = 0; size <= full.size() / c.unit + 1; ++size) {
      Bytes dst(size * c.unit + 8, '\x5A');
      uint32_t outLen = 0xDEAD;
      int16_t r = ccConvert(dst.data(), size, src.data(), static_cast<uint32_t>(src.size()), h, &outLen);
      uint32_t room = size * c.unit;
      Bytes whole;
      for (const Bytes &ch : chars) {
        if (whole.size() + ch.size() > room) break;
        whole += ch;
      }
      bool fits = full.size() <= room;
      EXPECT_EQ(r, fits ? 0 : 4) << "size " << size;
      Bytes want = fits ? full : c.stop == Stop::Bytes ? full.substr(0, room) : whole;
      EXPECT_EQ(dst.substr(0, want.size()), want) << "size " << size;
      uint32_t wantLen = fits ? static_cast<uint32_t>(full.size())
                         : c.stop == Stop::WholeNoLen ? 0 : static_cast<uint32_t>(want.size());
      EXPECT_EQ(outLen, wantLen) << "size " << size;
      EXPECT_EQ(dst.substr(room), Bytes(8, '\x5A')) << "wrote past dstSize " << size;
    }
  }
}

}  // namespace
}  // namespace kvx::test
